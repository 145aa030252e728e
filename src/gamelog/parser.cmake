# parser: filled in by its part
