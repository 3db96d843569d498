// Handlers of the window, keys, pane dividers and list scrolling.
#include "app/handlers.h"

Task handle(AppState&, Message::ShowWindow&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::WindowCloseRequested&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::RequestExit&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::OpenExternal&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::ModifiersChanged&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::RenameSelected&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::OpenSelected&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::Escape&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::FileListScrolled&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::WindowResized&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::StartDividerDrag&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::DividerDragged&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::EndDividerDrag&) {
  return Task::none();  // TODO(issue 8)
}
