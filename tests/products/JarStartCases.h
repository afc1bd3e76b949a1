// Configured commands and whether each starts the jar inside the launcher:
// tavo decides it when it writes the launcher, the launcher when it starts
// Java. Both sides run this one table.
#ifndef TAVO_TESTS_PRODUCTS_JARSTARTCASES_H
#define TAVO_TESTS_PRODUCTS_JARSTARTCASES_H

namespace jar_start_cases {

struct JarStartCase {
    const char* commandLine;
    bool startsTheJar;
};

const JarStartCase cases[] = {
    {"-jar %EXEPATH%", true},
    {"-jar \"%EXEPATH%\"", true},
    {"-Xmx1g -jar \"%EXEPATH%\" a b", true},
    {"-jar\t%exepath%", true},  // variable names are not case-sensitive
    {"-jar \"%EXE\"PATH%", true},
    {"\"-jar\" %EXEPATH%", true},
    {"-jar \"%EXEPATH%\"\"\"", false},  // two quotes inside quotes: a quote
    {"-jar \\\"%EXEPATH%\\\"", false},  // escaped quotes are part of the word
    {"-jar %EXEPATH%\\", false},
    {"-jar \"%EXEPATH% \"", false},
    {"-cp \"%EXEPATH%\" a.Main", false},
    {"-jar", false},
    {"-jar app.jar %EXEPATH%", false},
    {"-JAR %EXEPATH%", false},
    {"", false},
};

}  // namespace jar_start_cases

#endif
