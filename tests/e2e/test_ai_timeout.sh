#!/usr/bin/env bash
# The AI assistant's time-out in the real program: the Authentication and Functions emulators on ports
# of their own, the program pointed at a stand-in function host that holds the first request without
# ever answering and passes every later one on to the Functions emulator, and a call time-out of 5 s
# (VELMORIN_TEST_CALL_TIMEOUT_MS). An account is created on the sign-in screen; on the assistant the
# first "Enviar" times out, the program keeps running, and the second is answered: "Copiar" puts
# exactly that answer on the clipboard. Closing the window then ends the program with 0.
source "$(dirname "$0")/lib.sh"
e2e_setup

fail() { echo "$1"; cat "$E2E_TMP/program.log"; cat "$E2E_TMP/relay.log" 2>/dev/null || true
         e2e_screenshot ai-timeout-failure.png || true; exit 1; }

free_port() { python3 -c 'import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

auth_port=$(free_port)
functions_port=$(free_port)
E2E_EMULATOR_STATE=$(VELMORIN_AUTH_EMULATOR_PORT=$auth_port VELMORIN_FUNCTIONS_EMULATOR_PORT=$functions_port \
  VELMORIN_EMULATOR_OWNER_PID=$$ "$PWD/tools/firebase/emulators.sh" start --only auth,functions) ||
  fail "the emulators did not start"
export FIREBASE_AUTH_EMULATOR_HOST=127.0.0.1:$auth_port
# One call first, so that the function is loaded before the program's answered request comes.
curl -s -m 60 -X POST -H 'Content-Type: application/json' -d '{"data":{"mode":"chat","text":"Aquecer."}}' \
  "http://127.0.0.1:$functions_port/demo-velmorinpdf/southamerica-east1/aiAssist" | grep -q '"result"' ||
  fail "the Functions emulator does not answer"

# The stand-in function host: it binds its own port and writes it to a file once it listens.
python3 - "$functions_port" "$E2E_TMP/relay.port" >"$E2E_TMP/relay.log" 2>&1 <<'EOF' &
import http.client, http.server, sys, threading
upstream, port_file = int(sys.argv[1]), sys.argv[2]
held = []
class Relay(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        if not held:
            held.append(self)
            print("holding the first request", flush=True)
            threading.Event().wait()  # never answers
        connection = http.client.HTTPConnection("127.0.0.1", upstream, timeout=60)
        headers = {k: v for k, v in self.headers.items() if k.lower() in ("content-type", "authorization")}
        connection.request("POST", self.path, body, headers)
        answer = connection.getresponse()
        data = answer.read()
        self.send_response(answer.status)
        self.send_header("Content-Type", answer.getheader("Content-Type", "application/json"))
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
        print("passed on a request:", answer.status, flush=True)
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Relay)
server.daemon_threads = True
with open(port_file + ".part", "w") as f:
    f.write(str(server.server_address[1]))
import os; os.rename(port_file + ".part", port_file)
server.serve_forever()
EOF
relay_pid=$!
trap 'kill "$relay_pid" 2>/dev/null || true; e2e_teardown' EXIT
for _ in $(seq 100); do [ -s "$E2E_TMP/relay.port" ] && break; sleep 0.1; done
[ -s "$E2E_TMP/relay.port" ] || fail "the stand-in function host did not start"
export FUNCTIONS_EMULATOR_HOST=127.0.0.1:$(cat "$E2E_TMP/relay.port")
export VELMORIN_TEST_CALL_TIMEOUT_MS=5000

e2e_start_with_keyring
win=$(e2e_window velmorinpdf 60) || fail "no window"
program=$(xdotool getwindowpid "$win") || fail "no process for the window"
geometry=$(xwininfo -id "$win")
width=$(sed -n 's/^ *Width: //p' <<<"$geometry")
height=$(sed -n 's/^ *Height: //p' <<<"$geometry")
sleep 1 # the first frames of the home screen

# The top bars are 56 high.
bar_y=28
e2e_sign_up "$win" "$width" espera@example.com segredo1 || fail "the sign-in screen did not open"
sleep 2 # the account is created, the sign-in screen closes, the home screen rebuilds

# The account icon in the bar, then the account screen's second tile, "Assistente IA".
e2e_click "$win" $(( width - 24 )) $bar_y
e2e_wait_opened AccountPage || fail "the account icon did not open the account screen"
sleep 0.5
e2e_click "$win" $(( 16 + (width - 32 - 12) / 2 + 12 + (width - 32 - 12) / 4 )) $(( 56 + 16 + 48 + 16 + 50 ))
e2e_wait_opened AiPage || fail "\"Assistente IA\" did not open the assistant"
sleep 0.5

# The assistant's column, 16 in, 12 apart: the 40-high segments, the input field (56 high for one
# line), the 40-high "Enviar".
send_y=$(( 56 + 16 + 40 + 12 + 56 + 12 + 20 ))
e2e_click "$win" $(( width / 2 )) $(( 56 + 16 + 40 + 12 + 28 ))
xdotool type --delay 20 "Primeira frase. Segunda frase."
e2e_click "$win" $(( width / 2 )) $send_y
for _ in $(seq 100); do grep -q 'holding the first request' "$E2E_TMP/relay.log" && break; sleep 0.1; done
grep -q 'holding the first request' "$E2E_TMP/relay.log" || fail "the first request did not reach the function host"
sleep 7 # the 5 s time-out, and the snack bar that reports it
e2e_screenshot ai-timeout-snackbar.png
kill -0 "$program" 2>/dev/null || fail "the program ended at the time-out"

# The second request is passed on to the Functions emulator and answered.
e2e_click "$win" $(( width / 2 )) $send_y
for _ in $(seq 200); do grep -q 'passed on a request: 200' "$E2E_TMP/relay.log" && break; sleep 0.1; done
grep -q 'passed on a request: 200' "$E2E_TMP/relay.log" || fail "the second request was not answered"
expected="Resposta local de teste (modo chat): Primeira frase. Segunda frase."

# "Copiar" sits at the bottom right of the answer box, which fills the column down to its 16 margin;
# the 40-high button keeps 6 of the box below it and 8 to its right.
for _ in $(seq 100); do
  printf '' | xclip -selection clipboard -i 2>/dev/null || true
  sleep 0.3
  e2e_click "$win" $(( width - 16 - 8 - 50 )) $(( height - 16 - 6 - 20 ))
  sleep 0.2
  [ "$(xclip -selection clipboard -o 2>/dev/null || true)" = "$expected" ] && break
done
e2e_screenshot ai-timeout-answer.png
got=$(xclip -selection clipboard -o 2>/dev/null || true)
[ "$got" = "$expected" ] || fail "the clipboard holds \"$got\", not the answer \"$expected\""
kill -0 "$program" 2>/dev/null || fail "the program is not running after the second answer"

code=0
e2e_close_and_wait || code=$?
[ "$code" = 0 ] || fail "the program ended with $code"
echo "1 passed, 0 failed"
