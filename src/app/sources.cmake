target_sources(zorvilane_core PRIVATE
  app/sort_order.cpp
)
