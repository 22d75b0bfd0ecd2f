namespace zelto { int placeholder() { return 0; } }
