# service: filled in by its part
