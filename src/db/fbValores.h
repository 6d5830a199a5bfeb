#pragma once

// Conversiones que comparten la consulta y el acceso a sus campos
#include <QDate>
#include <QString>

namespace FbValores {

inline qint64 potencia10(int n)
{
    qint64 r = 1;
    for (int i = 0; i < n; ++i)
        r *= 10;
    return r;
}

// Fecha de un texto en los formatos que llegan como parámetro o en columnas de texto
inline QDate fechaDeTexto(const QString &s)
{
    const QString t = s.trimmed();
    for (const char *f : {"yyyy-MM-dd", "dd/MM/yyyy", "d/M/yyyy", "dd.MM.yyyy"}) {
        const QDate d = QDate::fromString(t.left(10), QString::fromLatin1(f));
        if (d.isValid())
            return d;
    }
    return QDate::fromString(t, Qt::ISODate);
}

} // namespace FbValores
