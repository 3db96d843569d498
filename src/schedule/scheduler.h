// The scheduler thread: runs scheduled scans in the background for the life of the process.
#pragma once

#include "schedule/schedule_messages.h"
#include "settings/config.h"
#include "utils/channel.h"

// The thread body. It keeps the report channel open for as long as it runs and ends when the
// command channel closes or a Stop arrives.
void scheduler_worker(ScheduleConfig config, Receiver<ScheduleCommand> commands,
                      Sender<ScheduledScanReport> reports);
