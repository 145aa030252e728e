#include "platform/file_op_hook.h"

#include <utility>

namespace mirkle {
namespace {

FileOpHook& hookSlot() {
  static FileOpHook hook;
  return hook;
}

}  // namespace

void setFileOpHook(FileOpHook hook) { hookSlot() = std::move(hook); }

absl::Status beforeFileOp(std::string_view op) {
  const FileOpHook& hook = hookSlot();
  return hook ? hook(op) : absl::OkStatus();
}

}  // namespace mirkle
