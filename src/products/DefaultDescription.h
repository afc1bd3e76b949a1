// The description a launcher carries until it is branded: the template's
// FileDescription and ProductName, its manifest's description, the title of
// its message boxes, and the FileDescription tavo writes when a branding
// names neither a description nor a product. One plain #define, so that the
// template's resource script (through windres's preprocessor) and its
// manifest (through the build) take it from here too.
#ifndef TAVO_PRODUCTS_DEFAULTDESCRIPTION_H
#define TAVO_PRODUCTS_DEFAULTDESCRIPTION_H

#define TAVO_DEFAULT_DESCRIPTION "Java application launcher"

#endif
