#pragma once
// Saved previews (".fp3"): the prepared pages of a report in a versioned XML
// file of our own, so a preview can be opened again later exactly as it was.
//
//   <preparedReport format="przegladarka-fp3" version="1">
//     <title>...</title>
//     <page width=".." height="..">                        (points)
//       <text x y w h font size bold align>...</text>
//       <picture x y w h>PNG, base64</picture>
//       <rule x y w style width/>
//     </page>...
//   </preparedReport>
//
// The reader checks everything it takes (numbers finite and within the
// paper's reach, known names only, pictures that decode, sizes bounded) and
// refuses anything else with EWrongFileFormat and a message for the user;
// files saved by other programs under the same extension are refused too.

#include "app/report/PreparedReport.h"

#include <QByteArray>
#include <QString>

namespace report {

inline constexpr int Fp3Version = 1;
// Larger files are refused before they are read.
inline constexpr qint64 Fp3MaxFileSize = 256ll * 1024 * 1024;

QByteArray writeFp3(const PreparedReport &report);
// Raises EWrongFileFormat naming what is wrong.
PreparedReport readFp3(const QByteArray &bytes);

// Raise EFileError when the file cannot be written or read, EWrongFileFormat
// (the message names the file) when it is not a saved preview of this program.
void saveFp3(const PreparedReport &report, const QString &fileName);
PreparedReport loadFp3(const QString &fileName);

} // namespace report
