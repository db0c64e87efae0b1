/*
 * Runs a load from a data file in one call, or a load block across several. load_file keeps its
 * session on the stack and closes it on each path after a successful start. load_block_begin hands
 * its session to e.exchange.block, where load_block_line finds it and load_block_end closes it.
 */
#include "exchange/load_commands.h"

#include "console/console.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "exchange/line_reader.h"
#include "exchange/load.h"
#include "exchange/load_values.h"
#include "messages/messages.h"
#include "platform/dos_names.h"
#include "platform/file.h"
#include "storage/keys/keys.h"

namespace zent {

void load_file(Engine& e, const LoadFileRequest& r) {
  LoadSession s;
  if (load_start(e, s, r.table, r.columns) != 0) return;
  s.fill = r.fill;
  if (r.rules != LoadRules::Unchanged) load_switch_rules(e, s, r.rules == LoadRules::Check);

  File f;
  const std::optional<std::string> host =
      r.file_cut ? std::nullopt : dos_to_host(e.os, r.file, NameUse::Existing);
  if (!host || !f.open(*host, Access::ReadOnly, Share::DenyNone)) {
    load_finish(e, s);
    set_message_arg(e, r.file, 1);
    set_error(e, kMsgCannotCreateFile);
    return;
  }
  bool sound = true;
  {
    // The inner braces end the key hold and the reader before load_finish closes the stream.
    KeyHold keys(e, s.table);
    LineReader reader(f);
    sound = load_from_reader(e, s, reader);
  }
  // Kept because load_finish may change the pending error. It is set again only after a failed
  // read, and a failed close takes its place.
  const int fault = e.vm.pending_error;
  load_finish(e, s);
  if (!f.close()) return set_error(e, kMsgCloseFailed);
  if (!sound) set_error(e, fault);
}

void load_block_begin(Engine& e, std::string_view table, const std::vector<std::string>& columns) {
  close_load_block(e);
  auto s = std::make_unique<LoadSession>();
  // A failed start destroys the new session here and the old block is already closed, so block
  // lines that follow do nothing.
  if (load_start(e, *s, table, columns) != 0) return;
  s->block = true;
  s->saved_rules = e.values.settings.rules_check;
  s->fill = false;
  s->level = e.vm.depth;
  e.storage.load_hold_table = s->table;
  e.storage.close_load = [](Engine& en) { close_load_block(en); };
  e.exchange.block = std::move(s);
}

void load_block_line(Engine& e, std::string_view line) {
  LoadSession* s = e.exchange.block.get();
  if (!s) return;
  const size_t b = line.find_first_not_of(' ');
  const std::string_view word = b == std::string_view::npos ? std::string_view() : line.substr(b);
  const bool command = !word.empty() && word.size() <= 8 && load_command(word, false) != LoadCommand::None;
  if (e.values.settings.load_echo && !command) {
    put_text(e, line);
    new_line(e);
  }
  load_row(e, *s, line, true);
}

void load_block_end(Engine& e) { close_load_block(e); }

}  // namespace zent
