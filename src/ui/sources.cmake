# The Qt Widgets runtime and views, one folder per tab or dialog.
target_sources(zorvilane_ui PRIVATE
  # The window and the process.
  ui/main_window.cpp
  ui/runtime.cpp
  ui/stall_probe.cpp
  ui/single_instance.cpp
  ui/status_bar_view.cpp
  ui/toolbar_view.cpp
  ui/toolkit_translation.cpp
  ui/tray_icon.cpp
  # Colours, style sheet, fonts and the drawn icon.
  ui/theme/app_icon.cpp
  ui/theme/fonts.cpp
  ui/theme/glyph_warm_up.cpp
  ui/theme/styles.cpp
  ui/theme/theme_colors.cpp
  ui/theme/tone_colors.cpp
  # Pieces shared by several views.
  ui/widgets/analysis_text_view.cpp
  ui/widgets/detail_cards.cpp
  ui/widgets/fitted_label.cpp
  ui/widgets/marked_items.cpp
  ui/widgets/path_line.cpp
  ui/widgets/tip_window.cpp
  ui/widgets/wrap_label.cpp
  ui/widgets/flow_layout.cpp
  ui/widgets/label_button.cpp
  ui/widgets/pane_divider.cpp
  ui/widgets/pick_list.cpp
  ui/widgets/row_list_area.cpp
  ui/widgets/tint_box.cpp
  # The Files tab.
  ui/files/content_view.cpp
  ui/files/details_pane_view.cpp
  ui/files/file_list_view.cpp
  ui/files/path_bar_view.cpp
  ui/files/sidebar_view.cpp
  # The Files tab's statistics subviews.
  ui/statistics/category_stats_view.cpp
  ui/statistics/detail_panel.cpp
  ui/statistics/extension_stats_view.cpp
  ui/statistics/stats_parts.cpp
  ui/statistics/stats_subview.cpp
  # Overlays drawn inside the window.
  ui/overlays/overlay_dialogs.cpp
  ui/overlays/overlay_menus.cpp
  ui/overlays/overlay_parts.cpp
  ui/overlays/overlay_view.cpp
  # Dialogs.
  ui/dialogs/about_dialog.cpp
  ui/dialogs/settings_dialog.cpp
  # The other tabs.
  ui/history/change_details_view.cpp
  ui/history/change_rows.cpp
  ui/history/history_tab.cpp
  ui/history/history_view.cpp
  ui/history/timeline_chart.cpp
  ui/cleanup/cleanup_candidates.cpp
  ui/cleanup/cleanup_details.cpp
  ui/cleanup/cleanup_view.cpp
)
