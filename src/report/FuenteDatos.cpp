#include "report/FuenteDatos.h"

#include "db/MemTable.h"
#include "db/fbTexto.h"
#include "platform/LibroCalculo.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

int FuenteDatos::indiceCampo(const QString &nombre) const
{
    const int n = numCampos();
    for (int i = 0; i < n; ++i)
        if (nombreCampo(i).compare(nombre, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QStringList FuenteDatos::nombresCampos() const
{
    QStringList r;
    for (int i = 0; i < numCampos(); ++i)
        r << nombreCampo(i);
    return r;
}

int DatosMemTable::numCampos() const { return m_tabla.numCampos(); }
QString DatosMemTable::nombreCampo(int campo) const { return m_tabla.campos().value(campo).nombre; }
int DatosMemTable::numFilas() const { return m_tabla.activa() ? m_tabla.cantidad() : 0; }
QVariant DatosMemTable::valor(int fila, int campo) const { return m_tabla.valorEn(fila, campo); }

QVariant DatosTabla::valor(int fila, int campo) const
{
    if (fila < 0 || fila >= int(m_filas.size()))
        return {};
    return m_filas[std::size_t(fila)].value(campo);
}

bool LeeCsvDeBytes(const QByteArray &bytes, DatosTabla &tabla, QString &error)
{
    if (bytes.size() > LimitesDatos::bytes) {
        error = QStringLiteral("El archivo de datos pesa más de %1 MB, el límite del programa.")
                    .arg(LimitesDatos::bytes >> 20);
        return false;
    }
    QByteArray datos = bytes;
    if (datos.startsWith("\xEF\xBB\xBF"))
        datos.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString texto = utf8.decode(datos);
    if (utf8.hasError())
        texto = FbTexto::deCp1252(datos);
    if (texto.trimmed().isEmpty()) {
        error = QStringLiteral("El archivo de datos está vacío: falta la línea de encabezado.");
        return false;
    }
    // Separador: el más frecuente fuera de comillas en la primera línea
    QChar sep = QLatin1Char(',');
    {
        int comas = 0, puntoycoma = 0, tabs = 0;
        bool comillas = false;
        for (QChar c : texto) {
            if (c == QLatin1Char('"'))
                comillas = !comillas;
            else if (!comillas && (c == QLatin1Char('\n') || c == QLatin1Char('\r')))
                break;
            else if (!comillas && c == QLatin1Char(','))
                ++comas;
            else if (!comillas && c == QLatin1Char(';'))
                ++puntoycoma;
            else if (!comillas && c == QLatin1Char('\t'))
                ++tabs;
        }
        if (tabs > comas && tabs >= puntoycoma)
            sep = QLatin1Char('\t');
        else if (puntoycoma > comas)
            sep = QLatin1Char(';');
    }
    QList<QStringList> filas;
    QStringList fila;
    QString campo;
    const auto falla = [&](const QString &texto) {
        error = texto;
        return false;
    };
    bool comillas = false, hayAlgo = false;
    int linea = 1, lineaComilla = 0;
    const int n = int(texto.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = texto[i];
        if (comillas) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && texto[i + 1] == QLatin1Char('"')) {
                    campo += c;
                    ++i;
                } else {
                    comillas = false;
                }
            } else {
                if (c == QLatin1Char('\n'))
                    ++linea;
                campo += c;
                if (campo.size() > LimitesDatos::largoCampo)
                    return falla(QStringLiteral("El archivo de datos tiene un campo de más de %1 caracteres en la línea %2, el límite del programa.")
                                     .arg(LimitesDatos::largoCampo)
                                     .arg(lineaComilla));
            }
            continue;
        }
        if (c == QLatin1Char('"') && campo.isEmpty()) {
            comillas = true;
            lineaComilla = linea;
            hayAlgo = true;
        } else if (c == sep) {
            fila << campo;
            campo.clear();
            hayAlgo = true;
            if (fila.size() >= LimitesDatos::columnas)
                return falla(QStringLiteral("El archivo de datos tiene más de %1 columnas en la línea %2, el límite del programa.")
                                 .arg(LimitesDatos::columnas)
                                 .arg(linea));
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < n && texto[i + 1] == QLatin1Char('\n'))
                ++i;
            ++linea;
            if (hayAlgo || !campo.isEmpty()) {
                fila << campo;
                filas << fila;
                if (filas.size() > LimitesDatos::renglones)
                    return falla(QStringLiteral("El archivo de datos tiene más de %1 renglones, el límite del programa.")
                                     .arg(LimitesDatos::renglones));
            }
            fila.clear();
            campo.clear();
            hayAlgo = false;
        } else {
            campo += c;
            hayAlgo = true;
            if (campo.size() > LimitesDatos::largoCampo)
                return falla(QStringLiteral("El archivo de datos tiene un campo de más de %1 caracteres en la línea %2, el límite del programa.")
                                 .arg(LimitesDatos::largoCampo)
                                 .arg(linea));
        }
    }
    if (comillas) {
        error = QStringLiteral("El archivo de datos tiene comillas sin cerrar desde la línea %1.").arg(lineaComilla);
        return false;
    }
    if (hayAlgo || !campo.isEmpty()) {
        fila << campo;
        filas << fila;
    }
    if (filas.isEmpty()) {
        error = QStringLiteral("El archivo de datos está vacío: falta la línea de encabezado.");
        return false;
    }
    QStringList campos = filas.takeFirst();
    for (QString &c : campos)
        c = c.trimmed();
    tabla = DatosTabla(campos);
    for (const QStringList &f : filas) {
        // Un renglón con todos sus campos en blanco no es una etiqueta
        if (std::all_of(f.cbegin(), f.cend(), [](const QString &c) { return c.trimmed().isEmpty(); }))
            continue;
        QVariantList v;
        v.reserve(campos.size());
        for (int i = 0; i < campos.size(); ++i)
            v << (i < f.size() ? QVariant(f[i]) : QVariant(QString()));
        tabla.agregaFila(std::move(v));
    }
    return true;
}

bool LeeLibroDatos(const QString &ruta, DatosTabla &tabla, QString &error)
{
    try {
        const LibroCalculo libro = LibroCalculo::lee(ruta);
        if (libro.ultimoRenglon() < 1) {
            error = QStringLiteral("El libro de datos está vacío: falta el renglón de encabezado.");
            return false;
        }
        const int columnas = libro.ultimaColumna();
        QStringList campos;
        for (int c = 1; c <= columnas; ++c)
            campos << libro.celda(1, c).trimmed();
        tabla = DatosTabla(campos);
        for (int r = 2; r <= libro.ultimoRenglon(); ++r) {
            const QStringList &f = libro.renglon(r);
            if (std::all_of(f.cbegin(), f.cend(), [](const QString &c) { return c.trimmed().isEmpty(); }))
                continue;
            QVariantList v;
            v.reserve(columnas);
            for (int c = 0; c < columnas; ++c)
                v << QVariant(f.value(c));
            tabla.agregaFila(std::move(v));
        }
        return true;
    } catch (const ErrorLibro &e) {
        error = QStringLiteral("No se pudo leer el libro de datos %1: %2").arg(ruta, e.texto());
        return false;
    }
}

bool LeeDatos(const QString &ruta, DatosTabla &tabla, QString &error)
{
    QFile f(ruta);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray cabeza = f.peek(8);
        if (cabeza.startsWith("PK\x03\x04") || cabeza.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
            return LeeLibroDatos(ruta, tabla, error);
    }
    return LeeCsv(ruta, tabla, error);
}

bool LeeCsv(const QString &ruta, DatosTabla &tabla, QString &error)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("No se pudo abrir el archivo de datos %1: %2").arg(ruta, f.errorString());
        return false;
    }
    if (f.size() > LimitesDatos::bytes) { // sin leerlo
        error = QStringLiteral("El archivo de datos pesa más de %1 MB, el límite del programa.")
                    .arg(LimitesDatos::bytes >> 20);
        return false;
    }
    return LeeCsvDeBytes(f.readAll(), tabla, error);
}
