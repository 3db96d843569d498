// The thread that writes config.txt and favorites.txt for the UI thread, so that a slow or
// locked file (Windows retries a locked file for about a second and a half) never holds the
// window: one write at a time, in the order asked for, each answered with its result.
#pragma once

#include <expected>
#include <functional>
#include <string>

#include "utils/channel.h"

// One write: a whole read-change-write cycle or file replacement, carrying its own copies of
// what it writes. Its error is a text for the user that names the file.
using SettingsWrite = std::function<std::expected<void, std::string>()>;
using SettingsWriteResult = std::expected<void, std::string>;

// Runs each write received, in order, and sends its result back; an exception is a failed
// write. Ends when every sending end of `writes` is gone. Its own thread.
void settings_writer_worker(Receiver<SettingsWrite> writes, Sender<SettingsWriteResult> results);
