// The one source of a target whose only job is to build a precompiled header for the others.
int main() {
    return 0;
}
