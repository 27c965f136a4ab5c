// A program that only carries icon resources (icons.rc); it is never run.
int main() {
    return 0;
}
