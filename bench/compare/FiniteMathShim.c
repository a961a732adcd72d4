/* Debian's autotalent.so was linked against glibc's old __*_finite entry points, which
   glibc 2.31 removed; loaded first with global symbols, this library provides them as
   the ordinary functions so the plug-in can be loaded for the comparison. */
#include <math.h>

double __exp_finite (double x);
double __exp2_finite (double x);
double __log10_finite (double x);

double __exp_finite (double x) { return exp (x); }
double __exp2_finite (double x) { return exp2 (x); }
double __log10_finite (double x) { return log10 (x); }
