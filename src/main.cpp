int main() { return 26; }
