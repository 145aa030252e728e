# trim: filled in by its part
