# files: filled in by its part
