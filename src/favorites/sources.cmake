target_sources(zorvilane_core PRIVATE
  favorites/favorites.cpp
)
