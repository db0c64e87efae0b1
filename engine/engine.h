// The engine: one object owns every subsystem's state. No hidden globals, so two
// engines can run in one process (two users of one database in a test).
#pragma once
#include "commands/command_state.h"
#include "console/console.h"
#include "engine/options.h"
#include "exchange/exchange_state.h"
#include "expr/expr_state.h"
#include "messages/messages.h"
#include "platform/os.h"
#include "selection/select_state.h"
#include "storage/definitions/definitions.h"
#include "storage/storage.h"
#include "values/value_store.h"
#include "vm/machine.h"
#include "vm/program_image.h"

namespace zent {

struct Engine {
  Options opts;
  Os os;
  ProgramImage image;
  Machine vm;
  ValueStore values;
  Console console;
  Messages messages;
  ExprState expr;
  Storage storage;
  DefinitionBlock definitions;
  CommandState commands;
  SelectState select;
  ExchangeState exchange;
};

}  // namespace zent
