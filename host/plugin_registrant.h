#pragma once

namespace velmorin::engine {
class Engine;
}

// Registers the eight native plugins with the engine, each under its own registrar name, in this
// order: document database, file dialogs, authentication, cloud app core, PDF page rendering,
// printing, sharing, URL opening. The engine must exist and run.
void RegisterHostPlugins(velmorin::engine::Engine *registry);
