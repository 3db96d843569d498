// Status and error lines fitted to their room with the paths in them cut first, so that what
// the line says of the item (why it failed) stays in view.
#pragma once

#include <QFont>
#include <QString>

// `line` as it fits `width` pixels of `font`. A path in it is a run of names each isolated
// (U+2068 … U+2069, as isolate_path_names and isolate_name give them) joined by "/" or "\"; a
// lone isolated name counts as one. The line is whole when it fits. Otherwise each path is cut in
// the middle, keeping its start and its final name ("C:\chain\…\report.txt"), the room left
// beside the rest of the line shared among them; a final name wider than its share is cut in
// its middle. A path whose share would show nothing of its name (the rest of the line about as
// wide as `width`, or wider) gets a third of `width` among the paths instead, and the result is
// then cut at its end. Every isolate stays closed.
QString fitted_line_keeping_paths(const QString& line, const QFont& font, double width);
