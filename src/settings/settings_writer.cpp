// The settings writer's thread body.
#include "settings/settings_writer.h"

#include <exception>
#include <utility>

// Each received write is a self-contained closure, so this thread shares no state with the UI
// thread.
void settings_writer_worker(Receiver<SettingsWrite> writes, Sender<SettingsWriteResult> results) {
  while (std::optional<SettingsWrite> write = writes.recv()) {
    SettingsWriteResult result;
    try {
      result = (*write)();
    } catch (const std::exception& ex) {
      // An exception becomes a failed result, so every write still gets exactly one answer.
      result = std::unexpected(std::string(ex.what()));
    }
    results.send(std::move(result));
  }
}
