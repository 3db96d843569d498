// Handlers of the path bar, selection, clipboard, rename, context menu, dialogs and favourites.
#include "app/handlers.h"

Task handle(AppState&, Message::StartPathEdit&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::PathInputFocusChanged&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::PathInputChanged&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::SubmitPath&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::OpenItem&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::CopySelection&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::CutSelection&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::PasteHere&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::DeleteSelection&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::DeleteSelectionPermanently&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::StartRename&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::RenameInputChanged&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::ConfirmRename&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::CancelRename&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::ShowContextMenu&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::CloseContextMenu&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::ContextMenuAction&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::ShowDialog&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::ConfirmDialog&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::CloseDialog&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::AddFavorite&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::RemoveFavorite&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::StartFavoriteRename&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::FavoriteNameChanged&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::ConfirmFavoriteRename&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::CancelFavoriteRename&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::OpenFavorite&) {
  return Task::none();  // TODO(issue 8)
}

Task handle(AppState&, Message::RowClicked&) {
  return Task::none();  // TODO(issue 8)
}
