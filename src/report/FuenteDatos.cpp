/*
 * Supplies the named-column, row-indexed data that report forms read, from three sources: a live
 * in-memory table, a vector of rows, or a CSV file that is read on demand. CSV text is decoded as
 * UTF-8, or as Windows-1252 when the file is not valid UTF-8. The separator is guessed from the
 * first line, and ParteCsv splits records under the LimitesDatos caps, each error naming the limit
 * it hit. DatosCsv::abre makes one byte-level pass that only records where each record starts.
 * registroEn later re-parses a single record from a buffered window, and valor keeps the last two
 * records. AbreDatos and LeeDatos check the first bytes of the file to choose between the workbook
 * reader and the CSV reader.
 */
#include "report/FuenteDatos.h"

#include "db/MemTable.h"
#include "db/fbTexto.h"
#include "platform/LibroCalculo.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <functional>

// Linear, case-insensitive scan; the first match wins, so with columns "Total" and "TOTAL" both
// names resolve to the earlier one.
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
// An inactive table reports zero rows, so callers loop over nothing instead of reading a closed
// table.
int DatosMemTable::numFilas() const { return m_tabla.activa() ? m_tabla.cantidad() : 0; }
QVariant DatosMemTable::valor(int fila, int campo) const { return m_tabla.valorEn(fila, campo); }

QVariant DatosTabla::valor(int fila, int campo) const
{
    // Out-of-range rows give an invalid QVariant, and QList::value does the same for a column the
    // row lacks.
    if (fila < 0 || fila >= int(m_filas.size()))
        return {};
    return m_filas[std::size_t(fila)].value(campo);
}

namespace {

// Separador: el más frecuente fuera de comillas en la primera línea
QChar SeparadorCsv(QStringView texto)
{
    // The quote toggle keeps separators inside a quoted header name from counting, and the first
    // unquoted line break ends the scan.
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
    // Tabs need strictly more than commas and at least as many as semicolons, and semicolons need
    // strictly more than commas; otherwise comma, even with no separators. "a;b,c\td" counts 1/1/1
    // and gives comma, while "a\tb\tc;d" gives tab.
    if (tabs > comas && tabs >= puntoycoma)
        return QLatin1Char('\t');
    if (puntoycoma > comas)
        return QLatin1Char(';');
    return QLatin1Char(',');
}

const QString VacioCsv = QStringLiteral("El archivo de datos está vacío: falta la línea de encabezado.");
const QString ComillasCsv = QStringLiteral("El archivo de datos tiene comillas sin cerrar desde la línea %1.");

QString ColumnasDeMas(int linea)
{
    return QStringLiteral("El archivo de datos tiene más de %1 columnas en la línea %2, el límite del programa.")
        .arg(LimitesDatos::columnas)
        .arg(linea);
}
QString CampoDeMas(int linea)
{
    return QStringLiteral("El archivo de datos tiene un campo de más de %1 caracteres en la línea %2, el límite del "
                          "programa.")
        .arg(LimitesDatos::largoCampo)
        .arg(linea);
}
QString RenglonesDeMas()
{
    return QStringLiteral("El archivo de datos tiene más de %1 renglones, el límite del programa.")
        .arg(LimitesDatos::renglones);
}
QString PesoDeMas()
{
    // Shifting by 20 turns the byte cap into megabytes: 256 << 20 becomes 256.
    return QStringLiteral("El archivo de datos pesa más de %1 MB, el límite del programa.").arg(LimitesDatos::bytes >> 20);
}

// Parte el texto en registros (RFC 4180; las líneas vacías no dan registro) y entrega cada uno;
// 'registro' devuelve false para parar. Da el error (comillas sin cerrar, columnas o campo de más)
// o un texto vacío.
QString ParteCsv(QStringView texto, QChar sep, const std::function<bool(QStringList &)> &registro)
{
    // hayAlgo marks a record with content even when every field is empty (a line "," or a quoted
    // ""), so such lines still give a record while truly empty lines do not. linea counts physical
    // lines, including breaks inside quotes, for the error messages.
    QStringList fila;
    QString campo;
    bool comillas = false, hayAlgo = false;
    int linea = 1, lineaComilla = 0;
    const qsizetype n = texto.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = texto[i];
        if (comillas) {
            if (c == QLatin1Char('"')) {
                // A doubled quote inside quotes is one literal quote; the second one is consumed.
                if (i + 1 < n && texto[i + 1] == QLatin1Char('"')) {
                    campo += c;
                    ++i;
                } else {
                    // After the closing quote, characters up to the next separator are appended
                    // unquoted: "ab"c gives abc.
                    comillas = false;
                }
            } else {
                if (c == QLatin1Char('\n'))
                    ++linea;
                campo += c;
            }
            // An overlong quoted field is reported at the line where its quote opened, not where
            // the length ran out.
            if (campo.size() > LimitesDatos::largoCampo)
                return CampoDeMas(lineaComilla);
            continue;
        }
        // A quote only opens quoting at the start of a field; in the middle (a"b) it is an
        // ordinary character.
        if (c == QLatin1Char('"') && campo.isEmpty()) {
            comillas = true;
            lineaComilla = linea;
            hayAlgo = true;
        } else if (c == sep) {
            fila << campo;
            campo.clear();
            hayAlgo = true;
            // The error fires at the 1000th separator, that is, when the record would reach 1001
            // fields.
            if (fila.size() >= LimitesDatos::columnas)
                return ColumnasDeMas(linea);
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CRLF is consumed as a single line break.
            if (c == QLatin1Char('\r') && i + 1 < n && texto[i + 1] == QLatin1Char('\n'))
                ++i;
            ++linea;
            if (hayAlgo || !campo.isEmpty()) {
                fila << campo;
                // A false return from the callback stops with no error; single-record readers use
                // this to parse only the first record of a slice.
                if (!registro(fila))
                    return {};
            }
            fila.clear();
            campo.clear();
            hayAlgo = false;
        } else {
            campo += c;
            hayAlgo = true;
            if (campo.size() > LimitesDatos::largoCampo)
                return CampoDeMas(linea);
        }
    }
    // An unclosed quote is an error even if earlier records were already delivered.
    if (comillas)
        return ComillasCsv.arg(lineaComilla);
    if (hayAlgo || !campo.isEmpty()) {
        fila << campo;
        // The last record has no trailing newline, and the callback's answer is irrelevant because
        // parsing ends here anyway.
        registro(fila);
    }
    return {};
}

bool EnBlanco(const QStringList &f)
{
    // A row with no fields also counts as blank, since all_of holds on an empty range.
    return std::all_of(f.cbegin(), f.cend(), [](const QString &c) { return c.trimmed().isEmpty(); });
}

} // namespace

bool LeeCsvDeBytes(const QByteArray &bytes, DatosTabla &tabla, QString &error)
{
    if (bytes.size() > LimitesDatos::bytes) {
        error = PesoDeMas();
        return false;
    }
    QByteArray datos = bytes;
    if (datos.startsWith("\xEF\xBB\xBF"))
        datos.remove(0, 3);
    // A stateless decoder over the whole buffer: a single invalid sequence makes the whole file
    // Windows-1252, never a mix of the two.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString texto = utf8.decode(datos);
    if (utf8.hasError())
        texto = FbTexto::deCp1252(datos);
    // Text that is only whitespace fails here, before parsing.
    if (texto.trimmed().isEmpty()) {
        error = VacioCsv;
        return false;
    }
    QList<QStringList> filas;
    bool deMas = false;
    // The header is counted too, so collection stops after renglones + 1 records, and the
    // callback's false return makes ParteCsv end with no error of its own.
    error = ParteCsv(texto, SeparadorCsv(texto), [&filas, &deMas](QStringList &f) {
        filas << f;
        deMas = filas.size() > LimitesDatos::renglones;
        return !deMas;
    });
    if (deMas && error.isEmpty())
        error = RenglonesDeMas();
    if (!error.isEmpty())
        return false;
    if (filas.isEmpty()) {
        error = VacioCsv;
        return false;
    }
    // The first record is the header; names are trimmed so " Nombre " matches "Nombre".
    QStringList campos = filas.takeFirst();
    for (QString &c : campos)
        c = c.trimmed();
    tabla = DatosTabla(campos);
    for (const QStringList &f : filas) {
        // Un renglón con todos sus campos en blanco no es una etiqueta
        if (EnBlanco(f))
            continue;
        QVariantList v;
        v.reserve(campos.size());
        // Rows are fitted to the header width: with header a,b,c, a row "1" gives {"1","",""} and
        // "1,2,3,4" drops the 4.
        for (int i = 0; i < campos.size(); ++i)
            v << (i < f.size() ? QVariant(f[i]) : QVariant(QString()));
        tabla.agregaFila(std::move(v));
    }
    return true;
}

QString DatosCsv::texto(const QByteArray &bytes) const
{
    // Windows-1252 is single-byte, so any slice between record starts decodes the same as it would
    // inside the whole file.
    if (m_cp1252)
        return FbTexto::deCp1252(bytes);
    // Una marca de orden en medio del archivo se conserva (como al decodificarlo entero)
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return utf8.decode(bytes);
}

QByteArray DatosCsv::bytes(qint64 desde, qint64 hasta) const
{
    // Ventana del archivo: leer en orden cuesta una lectura por ventana, no una por registro
    constexpr qint64 Ventana = 256 * 1024;
    // Reloads only when the requested range is not fully inside the buffer. It reads at least 256
    // KiB from 'desde', or the whole range if that is longer. Example: window at 0 holding 262144
    // bytes and a request for 300000–300100 reload from 300000.
    if (desde < m_inicioVentana || hasta > m_inicioVentana + m_ventana.size()) {
        m_archivo.seek(desde);
        m_ventana = m_archivo.read(std::max(Ventana, hasta - desde));
        m_inicioVentana = desde;
    }
    // mid clips to the buffer, so a read past the end of the file returns fewer bytes.
    return m_ventana.mid(desde - m_inicioVentana, hasta - desde);
}

bool DatosCsv::abre(const QString &ruta, QString &error)
{
    // Every piece of state is reset, so reopening never mixes offsets, window bytes or cached
    // records from the previous file.
    m_archivo.close();
    m_archivo.setFileName(ruta);
    m_inicios.clear();
    m_campos.clear();
    m_ventana.clear();
    m_inicioVentana = 0;
    // Row -1 matches no request, which empties both cache slots.
    m_cache[0] = m_cache[1] = {-1, {}};
    if (!m_archivo.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("No se pudo abrir el archivo de datos %1: %2").arg(ruta, m_archivo.errorString());
        return false;
    }
    m_fin = m_archivo.size();
    if (m_fin > LimitesDatos::bytes) { // sin leerlo
        error = PesoDeMas();
        return false;
    }
    const QByteArray marca("\xEF\xBB\xBF");
    // One leading mark is skipped before the encoding check, as LeeCsvDeBytes removes it.
    qint64 inicio = m_archivo.peek(3) == marca ? 3 : 0;
    // Como LeeCsv: UTF-8 si todo el archivo lo es, si no Windows-1252
    {
        // This decoder keeps state across the 1 MiB chunks, so a multibyte sequence split between
        // two chunks still decodes.
        QStringDecoder utf8(QStringDecoder::Utf8);
        m_archivo.seek(inicio);
        while (!m_archivo.atEnd() && !utf8.hasError())
            [[maybe_unused]] const QString t = utf8.decode(m_archivo.read(1 << 20));
        // Una secuencia incompleta al final queda pendiente en el decodificador: un byte más la delata
        if (!utf8.hasError())
            [[maybe_unused]] const QString t = utf8.decode(QByteArrayView("\n"));
        m_cp1252 = utf8.hasError();
    }
    // En UTF-8 el decodificador también salta una segunda marca al principio
    if (!m_cp1252 && m_archivo.seek(inicio) && m_archivo.peek(3) == marca)
        inicio += 3;
    // Una pasada por los bytes: separadores, comillas y saltos son ASCII en UTF-8 y en Windows-1252,
    // así que los límites de los registros salen sin decodificar; se guarda dónde empieza cada uno
    char sep = 0;
    // cierre means a quote inside quotes is waiting for the next byte to decide between a doubled
    // quote and a closing one. cr means the previous byte was CR. campoVacio mirrors ParteCsv's
    // campo.isEmpty().
    bool comillas = false, cierre = false, cr = false;
    bool campoVacio = true, hayAlgo = false, blanco = true, dudoso = false, archivoEnBlanco = true;
    int linea = 1, lineaComilla = 0;
    // pos is the offset just after the current byte, and registro is the offset where the current
    // record starts.
    qint64 pos = inicio, registro = inicio;
    std::vector<qint64> dudosos; // con bytes no ASCII y nada más: se deciden decodificándolos
    // Topes, contados como los cuenta LeeCsv sobre el texto ya decodificado
    qsizetype largo = 0, separadores = 0, registros = 0;
    QString tope;
    // Un carácter que va al campo: ¿deja de estar en blanco el registro?
    auto agrega = [&](char c) {
        campoVacio = false;
        hayAlgo = true;
        const auto u = static_cast<unsigned char>(c);
        // A non-ASCII byte marks the record as doubtful instead of non-blank, because after
        // decoding it may be a whitespace character that trims away.
        if (u & 0x80)
            dudoso = true;
        else if (c != ' ' && (c < '\t' || c > '\r'))
            blanco = false;
        // Unidades UTF-16: un byte de continuación no cuenta; un carácter de 4 bytes cuenta 2
        if (m_cp1252 || (u & 0xC0) != 0x80)
            largo += !m_cp1252 && u >= 0xF0 ? 2 : 1;
        // Only the first limit reached is kept as the message.
        if (largo > LimitesDatos::largoCampo && tope.isEmpty())
            tope = CampoDeMas(comillas ? lineaComilla : linea);
    };
    auto cierraRegistro = [&] {
        largo = 0;
        separadores = 0;
        // Records with content are counted with the header included, matching the renglones count
        // in LeeCsvDeBytes.
        if (hayAlgo && ++registros > LimitesDatos::renglones && tope.isEmpty())
            tope = RenglonesDeMas();
        if (hayAlgo) {
            // El primero es el encabezado; un renglón en blanco no es una etiqueta
            if (m_inicios.empty() || !blanco || dudoso) {
                if (!m_inicios.empty() && blanco && dudoso)
                    dudosos.push_back(registro);
                m_inicios.push_back(registro);
            }
        }
        campoVacio = true;
        hayAlgo = false;
        blanco = true;
        dudoso = false;
    };
    m_archivo.seek(inicio);
    QByteArray primeraLinea;
    while (!m_archivo.atEnd()) {
        const QByteArray trozo = m_archivo.read(1 << 20);
        if (trozo.isEmpty())
            break;
        if (!sep) {
            primeraLinea = trozo.left(64 * 1024);
            // The separator comes from the first 64 KiB read as Latin-1; since all three
            // candidates are ASCII, the real encoding does not matter.
            sep = SeparadorCsv(QString::fromLatin1(primeraLinea)).toLatin1();
        }
        for (const char c : trozo) {
            ++pos;
            if (archivoEnBlanco && c != ' ' && (c < '\t' || c > '\r') && !(static_cast<unsigned char>(c) & 0x80))
                archivoEnBlanco = false; // con bytes no ASCII se decide decodificando
            // The LF of a CRLF pair is swallowed and the next record's start moves past it. In
            // "a\r\nb", registro is 2 after the CR and 3 after the LF, so the next record starts
            // at b.
            if (cr) {
                cr = false;
                if (c == '\n') {
                    registro = pos;
                    continue;
                }
            }
            // The quote decision waits one byte and never looks ahead, so it also works when the
            // quote pair is split across two chunks.
            if (cierre) {
                cierre = false;
                if (c == '"') { // "" dentro de comillas: una comilla y el campo sigue entre comillas
                    agrega(c);
                    continue;
                }
                // The quote closed the field; the current byte falls through and is handled as
                // unquoted.
                comillas = false;
            }
            if (comillas) {
                if (c == '"') {
                    cierre = true;
                } else {
                    if (c == '\n')
                        ++linea;
                    agrega(c);
                }
                continue;
            }
            if (c == '"' && campoVacio) {
                comillas = true;
                lineaComilla = linea;
                hayAlgo = true;
            } else if (c == sep) {
                campoVacio = true;
                hayAlgo = true;
                largo = 0;
                // Same threshold as ParteCsv: the 1000th separator in one record.
                if (++separadores >= LimitesDatos::columnas && tope.isEmpty())
                    tope = ColumnasDeMas(linea);
            } else if (c == '\r' || c == '\n') {
                // Every unquoted line break closes the record; an empty line has no content and so
                // adds no start offset.
                ++linea;
                cierraRegistro();
                registro = pos;
                cr = c == '\r';
            } else {
                agrega(c);
            }
            // Stops at the first limit reached and clears the offsets, so a failed open reports
            // zero rows.
            if (!tope.isEmpty()) {
                error = tope;
                m_inicios.clear();
                return false;
            }
        }
    }
    // The file ended inside quotes, unless the last byte was the closing quote (cierre). Otherwise
    // the final record, which may lack a line break, is closed here.
    if (tope.isEmpty() && comillas && !cierre)
        tope = ComillasCsv.arg(lineaComilla);
    if (tope.isEmpty())
        cierraRegistro();
    if (!tope.isEmpty()) {
        error = tope;
        m_inicios.clear();
        return false;
    }
    // With no bytes read, no separator was detected, so the default comma is used.
    m_sep = QLatin1Char(sep ? sep : ',');
    if (archivoEnBlanco && !m_inicios.empty()) {
        // Sólo espacios y bytes no ASCII (p. ej. espacios duros): vacío si decodificado lo es
        m_archivo.seek(inicio);
        const QByteArray todo = m_archivo.readAll();
        archivoEnBlanco = texto(todo).trimmed().isEmpty();
    }
    if (m_inicios.empty() || archivoEnBlanco) {
        error = VacioCsv;
        return false;
    }
    // Encabezado
    m_campos = registroEn(0);
    for (QString &c : m_campos)
        c = c.trimmed();
    m_inicios.erase(m_inicios.begin());
    // Los dudosos que de verdad están en blanco (p. ej. sólo espacios duros) no son etiquetas
    if (!dudosos.empty()) {
        std::vector<qint64> quedan;
        quedan.reserve(m_inicios.size());
        std::size_t d = 0;
        for (std::size_t i = 0; i < m_inicios.size(); ++i) {
            if (d < dudosos.size() && dudosos[d] == m_inicios[i]) {
                ++d;
                if (EnBlanco(registroEn(int(i))))
                    continue;
            }
            quedan.push_back(m_inicios[i]);
        }
        m_inicios = std::move(quedan);
    }
    // Frees spare capacity, leaving about 8 bytes per row.
    m_inicios.shrink_to_fit();
    return true;
}

QStringList DatosCsv::registroEn(int indice) const
{
    // Hasta donde empieza el siguiente (o el fin del archivo): el parser para en el fin del registro
    const std::size_t i = std::size_t(indice);
    // The slice runs to the next record's start or to the end of the file, so it may also hold
    // blank lines that were dropped. The callback stops ParteCsv after the first record. Callers
    // pass an index within m_inicios, as valor checks.
    const qint64 fin = i + 1 < m_inicios.size() ? m_inicios[i + 1] : m_fin;
    QStringList r;
    ParteCsv(texto(bytes(m_inicios[i], fin)), m_sep, [&r](QStringList &f) {
        r = std::move(f);
        return false;
    });
    return r;
}

QVariant DatosCsv::valor(int fila, int campo) const
{
    if (fila < 0 || fila >= numFilas() || campo < 0 || campo >= m_campos.size())
        return {};
    // Los dos últimos registros leídos (los grupos miran el siguiente mientras se dibuja el actual)
    for (const auto &c : m_cache)
        if (c.first == fila)
            return c.second.value(campo);
    // Two slots filled in turn, so the older record is replaced. Reads of rows 5, 6, 5, 7 fill
    // slot 0 with 5 and slot 1 with 6, hit 5, then put 7 in slot 0.
    auto &c = m_cache[m_siguiente];
    m_siguiente ^= 1;
    c.first = fila;
    c.second = registroEn(fila);
    return c.second.value(campo);
}

std::unique_ptr<FuenteDatos> AbreDatos(const QString &ruta, QString &error)
{
    QFile f(ruta);
    // If the file cannot be opened here, it goes to DatosCsv::abre, which reports the open error.
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray cabeza = f.peek(8);
        // A file starting with either fixed signature is loaded whole as a workbook into a
        // DatosTabla; any other file is read lazily as CSV.
        if (cabeza.startsWith("PK\x03\x04") || cabeza.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
            auto t = std::make_unique<DatosTabla>();
            if (!LeeLibroDatos(ruta, *t, error))
                return nullptr;
            return t;
        }
    }
    auto c = std::make_unique<DatosCsv>();
    if (!c->abre(ruta, error))
        return nullptr;
    return c;
}

bool LeeLibroDatos(const QString &ruta, DatosTabla &tabla, QString &error)
{
    try {
        const LibroCalculo libro = LibroCalculo::lee(ruta);
        // Fewer than one row means there is not even a header.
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
            // Rows whose cells are all whitespace give no record, as in the CSV readers.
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
        // Only ErrorLibro is turned into a message; the file path leads the text.
        error = QStringLiteral("No se pudo leer el libro de datos %1: %2").arg(ruta, e.texto());
        return false;
    }
}

bool LeeDatos(const QString &ruta, DatosTabla &tabla, QString &error)
{
    QFile f(ruta);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray cabeza = f.peek(8);
        // Same signature check as AbreDatos, but a CSV is loaded fully into the table.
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
    // The size is checked before readAll, so an oversized file is never loaded into memory.
    if (f.size() > LimitesDatos::bytes) { // sin leerlo
        error = PesoDeMas();
        return false;
    }
    return LeeCsvDeBytes(f.readAll(), tabla, error);
}
