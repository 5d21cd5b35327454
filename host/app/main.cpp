// korva: the command-line application (placeholder until the application lands).
int main() {
    return 0;
}
