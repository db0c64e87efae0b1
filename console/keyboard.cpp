// Key reading: Ctrl-Break, the key script (headless) and the terminal.
#include <cstdio>
#include <iostream>
#include <string>

#include "console/console.h"
#include "console/screen_internal.h"
#include "console/terminal.h"
#include "core/errors.h"
#include "engine/engine.h"
#include "platform/ctrl_break.h"

namespace zent {

namespace {

// Reads one more line of keys from standard input; false at its end.
bool script_more(Engine& e) {
  KeyScript& s = e.console.script;
  if (!s.from_stdin || s.stdin_done) return false;
  std::string line;
  while (s.pos >= s.keys.size()) {
    if (!std::getline(std::cin, line)) {
      end_if_signalled(e);  // the read was cut short by SIGTERM or SIGHUP
      s.stdin_done = true;
      return false;
    }
    std::string error;
    std::vector<ScriptKey> keys;
    if (!parse_key_script(line, keys, error)) {
      std::fprintf(stderr, "zent: %s (input line ignored)\n", error.c_str());
      continue;
    }
    s.keys.insert(s.keys.end(), keys.begin(), keys.end());
  }
  return true;
}

bool break_seen(Engine& e) {
  if (os_take_break(e.os)) e.console.break_flag = true;
  return e.console.break_flag;
}

}  // namespace

uint16_t key_waiting(Engine& e) {
  Console& c = e.console;
  // An end asked for by a signal stops paged output and interactive loops as [ESC] does.
  if (os_end_signal(e.os)) return KEY_ESC;
  if (break_seen(e)) return KEY_ESC;
  if (c.script_keys) {
    KeyScript& s = c.script;
    if (s.pos >= s.keys.size()) return 0;
    const ScriptKey& k = s.keys[s.pos];
    if (!k.ahead) return 0;
    if (k.brk) {
      ++s.pos;
      c.break_flag = true;
      return KEY_ESC;
    }
    return k.code;
  }
  if (!c.term) return 0;
  console_refresh(c, false);
  bool brk = false;
  const uint16_t k = c.term->peek_key(brk);
  if (brk) {
    c.term->drop_key();
    os_raise_break(e.os);
    break_seen(e);
    return KEY_ESC;
  }
  return k;
}

uint16_t read_key(Engine& e) {
  Console& c = e.console;
  // While a key is awaited the cursor shows where the output stands.
  if (c.cursor_row != c.row || c.cursor_col != c.col) {
    c.cursor_row = c.row;
    c.cursor_col = c.col;
    c.dirty = true;
  }
  console_refresh(c, true);
  end_if_signalled(e);
  if (os_end_signal(e.os)) return KEY_ESC;  // inside a command: it stops, its statement end ends
  if (break_seen(e)) {
    c.break_flag = false;
    return KEY_ESC;
  }
  if (c.script_keys) {
    KeyScript& s = c.script;
    if (s.pos >= s.keys.size() && !script_more(e)) {
      std::fprintf(stderr, "zent: the key script has no more keys; the program ends (exit code 4)\n");
      orderly_end(e, 4);
    }
    const ScriptKey k = s.keys[s.pos++];
    if (k.brk) c.break_flag = false;
    return k.code;
  }
  if (!c.term) {
    orderly_end(e, 4);
  }
  for (;;) {
    console_refresh(c, true);
    bool brk = false;
    const uint16_t k = c.term->wait_key(100, brk);
    if (brk) {
      c.break_flag = false;
      return KEY_ESC;
    }
    if (os_take_break(e.os)) return KEY_ESC;
    if (k) return k;
    end_if_signalled(e);
    if (os_end_signal(e.os)) return KEY_ESC;
  }
}

}  // namespace zent
