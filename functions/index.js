// The callable function "aiAssist" as the local Functions emulator runs it. It is a stand-in for
// development and the end-to-end run, not an AI: its answer says so and repeats the first sentences of
// the text. Real answers come from the aiAssist deployed to the cloud project.
const { onCall } = require("firebase-functions/v2/https");

const region = "southamerica-east1";

// The first two sentences of the text, at most 200 characters.
function firstSentences(text) {
  const sentences = text.replace(/\s+/g, " ").trim().match(/[^.!?]+[.!?]*/g) || [];
  const start = sentences.slice(0, 2).join("").trim();
  return start.length > 200 ? start.slice(0, 199) + "…" : start;
}

exports.aiAssist = onCall({ region }, (request) => {
  const data = request.data || {};
  const mode = typeof data.mode === "string" ? data.mode : "chat";
  const text = typeof data.text === "string" ? data.text : "";
  const target = typeof data.target === "string" ? data.target : "inglês";
  const modeText = mode === "translate" ? `modo ${mode}, para ${target}` : `modo ${mode}`;
  return { reply: `Resposta local de teste (${modeText}): ${firstSentences(text)}` };
});
