# logdir: filled in by its part
