/*
 * Marks engine classes exported when building the engine library, imported otherwise.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(VELMORIN_ENGINE_BUILD)
#define VELMORIN_ENGINE_EXPORT Q_DECL_EXPORT
#else
#define VELMORIN_ENGINE_EXPORT Q_DECL_IMPORT
#endif
