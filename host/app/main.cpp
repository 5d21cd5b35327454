// korva: cross-tabulation of survey data files (the command-line application).
#include "app.hpp"

int main(int argc, char** argv) {
    return korva_app::RunApp(argc, argv);
}
