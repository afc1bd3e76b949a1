// The one way launchers reach the disk: both written as one set (see
// io/file/FileSet.h), so that either both are the new ones or both stay as
// they were.
#ifndef TAVO_PRODUCTS_TAVO_LAUNCHERWRITER_H
#define TAVO_PRODUCTS_TAVO_LAUNCHERWRITER_H

#include <ostream>
#include <string>

#include "io/file/FileHelper.h"
#include "products/tavo/EmbeddedJar.h"
#include "products/tavo/LauncherImage.h"

namespace tavo {

// Writes the two launchers, in the order of launcherKinds, into
// outputDirectory. An unbranded launcher is the template with patches: it is
// written from templateContents (the template as loaded) without a copy of
// them. With jar, each launcher is followed by the jar's entries and its own
// zip records; the jar is read once, in chunks that go to both files and
// into both checksums, which go on from each stamped image's word sum (the
// image is not summed again), and each checksum is written last.
//
// First the output folder is locked against other runs (waiting a few
// seconds for one that holds it; see io::file::FolderLock), and what an
// interrupted earlier run left there is put right
// (io::file::recoverInterrupted); both say on report what they do. The lock
// is held until the launchers stand. Throws what those and
// io::file::writeAsOne throw, and CouldNotLoadFileException when the jar
// cannot be read.
void writeLaunchers(const std::string& outputDirectory, LauncherImage (&images)[2],
                    io::file::FileContents& templateContents, const EmbeddedJar* jar,
                    std::ostream& report);

}  // namespace tavo

#endif
