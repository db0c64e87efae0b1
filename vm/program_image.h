// The program image: the block directory and the code area into which blocks are read.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "program/block_dir.h"
#include "vm/machine.h"

namespace zent {

struct Engine;

struct ProgramImage {
  BlockDir dir;
  std::string code_path;        // host path of the code file
  int code_fd = -1;             // open code file (read-only)
  bool from_file = true;        // code_mode: blocks are read from the code file

  // The code area; paragraphs are counted from its aligned start (code_base = 0).
  std::unique_ptr<uint8_t[]> storage;
  uint8_t* area = nullptr;      // first paragraph boundary inside storage
  uint32_t area_bytes = 0;      // usable bytes from `area`
  uint32_t code_base = 0;       // paragraph
  uint32_t code_next = 0;       // paragraph
  uint32_t code_limit = 0;      // bytes
  uint32_t loads = 0;           // blocks read so far: an invocation that read none left the area as it was

  ProgramImage() = default;
  ProgramImage(const ProgramImage&) = delete;
  ProgramImage& operator=(const ProgramImage&) = delete;
  ~ProgramImage();
};

// Allocates the code area for `granted` bytes (false when it cannot be had).
bool allocate_code_area(Engine& e, uint32_t granted);

// Reads `size` bytes at code-file `offset` at code_base (place false) or by the
// placement rule (place true); marks the lower levels it overwrites. Returns the paragraph.
uint32_t load_block(Engine& e, uint32_t offset, uint16_t size, bool place);

// Code address of a directory entry's block at offset 0 (reads it by placement).
CodeAddr block_address(Engine& e, int entry, uint32_t* seg_out);

// After control returned to level `level`: re-establishes its block (re-read when
// overwritten) and sets code_next. `cur` is rebased when its block moved.
void return_to_level(Engine& e, int level, CodeAddr& cur);

// A copy of a member block's bytes (screens, menus) without touching the code area,
// so that showing one can never overwrite the block that runs.
bool read_block_bytes(Engine& e, int entry, std::string& out);
// A member of the module that the last lookup found (a screen or menu named without its
// module); -1 when there is none.
int find_in_current_module(Engine& e, uint8_t type, const std::string& name);

// The code address of paragraph `seg`, offset `pc`, with `size` bytes runnable.
CodeAddr code_at(const Engine& e, uint32_t seg, uint16_t size, uint16_t pc);
bool in_code_area(const Engine& e, const uint8_t* p);

}  // namespace zent
