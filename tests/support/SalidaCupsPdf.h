#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

// Archivos que deja la impresora cups-pdf. cups-pdf nombra el PDF con el título del trabajo y
// sobrescribe el de una corrida anterior: se toma una foto de las carpetas antes de mandar el
// trabajo y después se busca un archivo nuevo o vuelto a escribir, ya completo.
class SalidaCupsPdf
{
public:
    SalidaCupsPdf();

    static QStringList carpetas();
    // PDF completo (empieza con %PDF y termina con %%EOF) que apareció o cambió después de la
    // foto y cuyo nombre contiene 'marca' (vacío: cualquiera); "" si no llegó en 'segundos'
    QString espera(int segundos, const QString &marca = {}) const;

private:
    struct Huella
    {
        QDateTime modificado;
        qint64 tamano = 0;
        bool operator==(const Huella &o) const { return modificado == o.modificado && tamano == o.tamano; }
    };
    static QHash<QString, Huella> foto();
    QHash<QString, Huella> m_antes;
};
