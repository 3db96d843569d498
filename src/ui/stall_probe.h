// A probe of the UI thread's stalls: a timer every few milliseconds notes the longest gap
// between two of its ticks, which is how long the thread ran something else without coming
// back to its event loop. Made only where asked for (the benchmarks, or the program with
// ZORVILANE_STALL_PROBE set); it costs a timer tick every few milliseconds.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

class StallProbe : public QObject {
 public:
  // `report` (optional) hears each gap of at least `report_from_ms`. UI thread.
  explicit StallProbe(int interval_ms = 5, std::function<void(double)> report = {}, double report_from_ms = 50,
                      QObject* parent = nullptr);

  // Starts a new measurement.
  void reset();
  // The longest gap since the last reset, in milliseconds, the gap still open included.
  double longest_ms() const;

 private:
  void tick();

  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_last_ns = 0;
  qint64 m_longest_ns = 0;
  std::function<void(double)> m_report;
  double m_report_from_ms = 50;
};
