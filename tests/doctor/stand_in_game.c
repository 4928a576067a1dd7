/* A stand-in for the game's executable: nothing but a version resource. */
int main(void) { return 0; }
