#pragma once

#include <QString>

/// Names for the work files of a process and the test whether a file is in use.
/// None of these creates, writes or deletes a file; the caller writes the file
/// under the name returned, holding TBloqueoArchivo (TGnArchivoTexto does).
class TGnArchivos
{
public:
    /// Name of the environment variable that overrides the work folder.
    static QString VariableCarpetaTrabajo();
    /// The work folder: $QUELMA_WRK when set; otherwise "C:\Quelma\Rera\nm\wrk" on
    /// Windows and $XDG_DATA_HOME/quelma/nm/wrk (by default ~/.local/share/quelma/nm/wrk)
    /// elsewhere. Without a final separator; the folder may not exist yet.
    static QString CarpetaTrabajo();

    /// The first numbered name folder + base + "_001" + extension, "_002" ... that does
    /// not exist or, with pBoUseExist, that exists and is not in use. The base is the
    /// file name up to the first occurrence of the extension's text (the whole
    /// extension, point included, from the last point of the name). The unnumbered
    /// name is never returned. Raises rtl::EInOutError when every number up to
    /// 32767 is taken.
    static QString GenerarSecuenciaArchivo(const QString &pStFileName, bool pBoUseExist);

    /// pStFileName + a random number 000-099 + "." + pStFileExt, drawn until the file
    /// does not exist or can be opened for writing and is not in use (it is then
    /// reused). The name of the last candidate is always left in pStArchivoError;
    /// after IntentosAleatorios draws without a free name raises rtl::EInOutError.
    static void GenerarSecuenciaArchivo(const QString &pStFileName, const QString &pStFileExt,
                                        QString &pStArchivoError);
    static constexpr int IntentosAleatorios = 1000;

    /// True when the file exists and cannot be taken exclusively now.
    static bool ArchivoenUso(const QString &pStFileName);
};
