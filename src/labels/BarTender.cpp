/*
 * Builds the comma-separated text files and command lines used to print labels with BarTender.
 * CampoBarTender turns each value into text, LineaBarTender and LineaBarTenderCambio join the
 * fields into lines, ContenidoBarTender encodes them as CP1252 with CRLF endings, and
 * EscribeArchivoBarTender writes the file. FormatosBarTender and EligeFormato pick a .btw format
 * from a folder, and EjecutaBarTender starts the program with that format and the extra
 * parameters.
 */
#include "labels/BarTender.h"

#include "common/Moneda.h"
#include "db/fbTexto.h"
#include "platform/Shell.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

QString NumeroGeneral(double valor)
{
    // Up to 15 significant digits with no trailing zeros, so 12.5 gives "12.5" and 1e20 gives
    // "1e+20"; a negative zero is printed as "0".
    QString t = QString::number(valor, 'g', 15);
    if (t == QLatin1String("-0"))
        t = QStringLiteral("0");
    return t;
}

QString CampoBarTender(const QVariant &valor)
{
    // An invalid or null value gives an empty field.
    if (!valor.isValid() || valor.isNull())
        return {};
    if (valor.userType() == qMetaTypeId<Moneda>()) {
        // Exacto, sin ceros de más: "100", "0.3333", "12.5"
        QString t = valor.value<Moneda>().texto(4);
        // Trailing zeros go first and then a bare point, so "100.0000" becomes "100." and then
        // "100".
        while (t.endsWith(QLatin1Char('0')))
            t.chop(1);
        if (t.endsWith(QLatin1Char('.')))
            t.chop(1);
        return t == QLatin1String("-0") ? QStringLiteral("0") : t;
    }
    switch (valor.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return NumeroGeneral(valor.toDouble());
    default:
        return valor.toString();
    }
}

QString LineaBarTender(const QString &clave, qint64 cantidad, const QVariantList &precios, const QString &articulo,
                       bool noRegistrados, const QString &localizacion)
{
    // Field order is the key, the quantity, one field per price, the location only when
    // noRegistrados is set, and the article name last.
    QStringList campos{clave, QString::number(cantidad)};
    for (const QVariant &p : precios)
        campos << CampoBarTender(p);
    if (noRegistrados)
        campos << localizacion;
    campos << articulo;
    return campos.join(QLatin1Char(','));
}

QString LineaBarTenderCambio(const QString &clave, const QString &nombre, const QString &linea, const QVariant &costo,
                             const QVariant &existencia, const QVariant &cantidad)
{
    return QStringList{clave, nombre, linea, CampoBarTender(costo), CampoBarTender(existencia), CampoBarTender(cantidad)}
        .join(QLatin1Char(','));
}

QByteArray ContenidoBarTender(const QStringList &lineas)
{
    QByteArray r;
    for (const QString &l : lineas) {
        // Every line ends with CRLF, the last one included.
        r += FbTexto::aCp1252(l);
        r += "\r\n";
    }
    return r;
}

bool EscribeArchivoBarTender(const QString &ruta, const QStringList &lineas, QString &error)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier file in place.
    QSaveFile f(ruta);
    if (!f.open(QIODevice::WriteOnly)) {
        error = f.errorString();
        return false;
    }
    f.write(ContenidoBarTender(lineas));
    if (!f.commit()) {
        error = f.errorString();
        return false;
    }
    return true;
}

QStringList FormatosBarTender(const QString &carpeta)
{
    QStringList r;
    // La carpeta puede venir con "\" de Windows
    const QString local = QDir::fromNativeSeparators(carpeta);
    if (carpeta.isEmpty() || !QFileInfo(local).isDir())
        return r;
    for (const QString &a : QDir(local).entryList({QStringLiteral("*.btw")}, QDir::Files, QDir::Name))
        r << a.left(a.size() - 4);
    return r;
}

QString EligeFormato(const QStringList &formatos, const QString &guardado)
{
    if (formatos.contains(guardado))
        return guardado;
    // Without a saved match the first format is used, or an empty string when there are none.
    return formatos.value(0);
}

QString ArgumentosBarTender(const QString &carpetaFmt, const QString &formato, const QString &parametros)
{
    // carpetaFmt is joined to the format name as it is, so it must already end with a separator.
    return QStringLiteral("/f=\"") + carpetaFmt + formato + QStringLiteral(".btw\" ") + parametros;
}

QStringList ListaArgumentosBarTender(const QString &carpetaFmt, const QString &formato, const QString &parametros)
{
    QStringList r{QStringLiteral("/f=\"") + carpetaFmt + formato + QStringLiteral(".btw\"")};
    // The parameters are split on spaces, dropping empty pieces, so each word becomes a separate
    // argument.
    r << parametros.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return r;
}

bool EjecutaBarTender(const QString &programa, const QString &carpetaFmt, const QString &formato,
                      const QString &parametros)
{
    if (programa.trimmed().isEmpty())
        return false;
    // The program runs from its own folder, and only an exit result of 0 counts as success.
    const QString carpeta = QFileInfo(QDir::fromNativeSeparators(programa)).absolutePath();
    return EjecutaPrograma(programa, ListaArgumentosBarTender(carpetaFmt, formato, parametros), false, carpeta) == 0;
}
