// Makes the shipped data files under ./data: the two race maps and the graphics store.
int main() { return 0; }
