/* A program of another project using the installed library: idle status, and a bank that is not there. */
#include <stdio.h>
#include <vtblib.h>

int main(void) {
    const int stage = veltoGetStage();
    const double progress = veltoGetProgress();
    const int finalStage = veltoGetFinalStageNb();
    const bool compiled = veltoCompile("/nonexistent/bank.vtb");
    printf("%d %.1f %d %d\n", stage, progress, finalStage, compiled ? 1 : 0);
    return 0;
}
