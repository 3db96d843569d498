// The UI thread's stall probe.
#include "ui/stall_probe.h"

#include <algorithm>

StallProbe::StallProbe(int interval_ms, std::function<void(double)> report, double report_from_ms, QObject* parent)
    : QObject(parent), m_report(std::move(report)), m_report_from_ms(report_from_ms) {
  m_timer.setTimerType(Qt::PreciseTimer);
  m_timer.setInterval(interval_ms);
  connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
  m_clock.start();
  // Set before the timer starts, so the first tick measures its gap from construction.
  m_last_ns = m_clock.nsecsElapsed();
  m_timer.start();
}

void StallProbe::reset() {
  m_last_ns = m_clock.nsecsElapsed();
  m_longest_ns = 0;
}

double StallProbe::longest_ms() const {
  // The gap still open counts too, so a stall in progress shows before the tick that ends it.
  qint64 open = m_clock.nsecsElapsed() - m_last_ns;
  return static_cast<double>(std::max(m_longest_ns, open)) / 1e6;
}

void StallProbe::tick() {
  qint64 now = m_clock.nsecsElapsed();
  qint64 gap = now - m_last_ns;
  m_last_ns = now;
  m_longest_ns = std::max(m_longest_ns, gap);
  double ms = static_cast<double>(gap) / 1e6;
  // With the defaults, ticks due every 5 ms that arrive 62 ms apart report 62.0; a 12 ms gap is
  // only kept as the longest.
  if (m_report && ms >= m_report_from_ms) m_report(ms);
}
