// The tests' own "aiAssist": what it answers is steered by the start of the request's text, so each
// test asks for the answer it needs. Not the product's function (that one is in functions/).
//
//   fixture:echo ...           {reply: JSON of {uid, data}}: the caller's uid and the request data
//   fixture:no-reply           a map without "reply"
//   fixture:null-reply         {reply: null}
//   fixture:number-reply       {reply: 42.5}
//   fixture:not-a-map          a text instead of a map
//   fixture:error-message      a function error with a message
//   fixture:error-no-message   a function error with an empty message
//   fixture:slow:MS ...        waits MS milliseconds, then answers as fixture:echo
//   fixture:late-error:MS      waits MS milliseconds, then fails as fixture:error-message
//   fixture:long:N[:line]      {reply: N characters}: short lines of words, or with ":line" one line
//                              without a break or blank
//   anything else              {reply: "resposta do teste"}
const { onCall, HttpsError } = require("firebase-functions/v2/https");

function echo(request) {
  return { reply: JSON.stringify({ uid: request.auth ? request.auth.uid : null, data: request.data }) };
}

exports.aiAssist = onCall({ region: "southamerica-east1" }, async (request) => {
  const text = request.data && typeof request.data.text === "string" ? request.data.text : "";
  if (text.startsWith("fixture:echo")) return echo(request);
  if (text.startsWith("fixture:no-reply")) return { answer: "sem reply" };
  if (text.startsWith("fixture:null-reply")) return { reply: null };
  if (text.startsWith("fixture:number-reply")) return { reply: 42.5 };
  if (text.startsWith("fixture:not-a-map")) return "texto solto";
  if (text.startsWith("fixture:error-message"))
    throw new HttpsError("invalid-argument", "Texto recusado pelo teste");
  if (text.startsWith("fixture:error-no-message")) throw new HttpsError("failed-precondition", "");
  const slow = /^fixture:slow:(\d+)/.exec(text);
  if (slow) {
    await new Promise((resolve) => setTimeout(resolve, Number(slow[1])));
    return echo(request);
  }
  const lateError = /^fixture:late-error:(\d+)/.exec(text);
  if (lateError) {
    await new Promise((resolve) => setTimeout(resolve, Number(lateError[1])));
    throw new HttpsError("invalid-argument", "Texto recusado pelo teste");
  }
  const long = /^fixture:long:(\d+)(:line)?/.exec(text);
  if (long) {
    const size = Number(long[1]);
    const unit = long[2] ? "0123456789abcdefghij" : "Uma linha longa de resposta, com palavras e espaços, até o fim: ok.\n";
    return { reply: unit.repeat(Math.ceil(size / unit.length)).slice(0, size) };
  }
  return { reply: "resposta do teste" };
});
