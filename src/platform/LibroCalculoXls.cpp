// Libros .xls: FreeXL para las celdas y el archivo compuesto para el valor de las fórmulas
#include "platform/LibroCalculoLectores.h"

#include <QDate>
#include <QDateTime>
#include <QFile>

#include <freexl.h>

#include <vector>

namespace LibroLectores {

namespace {

// ---------------------------------------------------------------- .xls

QString FechaIso(const char *t, bool conHora)
{
    const QString s = QString::fromUtf8(t);
    if (conHora) {
        const QDateTime dt = QDateTime::fromString(s, S("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid())
            return s;
        return dt.time() == QTime(0, 0) ? dt.date().toString(S("dd/MM/yyyy")) : dt.toString(S("dd/MM/yyyy HH:mm:ss"));
    }
    const QDate d = QDate::fromString(s, Qt::ISODate);
    return d.isValid() ? d.toString(S("dd/MM/yyyy")) : s;
}

QString ErrorFreeXl(int codigo)
{
    switch (codigo) {
    case FREEXL_INSUFFICIENT_MEMORY:
        return S("no hay memoria suficiente.");
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
        return S("no es un libro de Excel 97-2003.");
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return S("no contiene un libro de trabajo.");
    case FREEXL_CRAFTED_FILE:
        return S("su estructura está gravemente dañada.");
    default:
        return S("su estructura no es válida (código %1).").arg(codigo);
    }
}

// FreeXL no da el valor de las fórmulas: se toma del registro FORMULA (y su STRING) de la
// primera hoja, leyendo el flujo "Workbook" del archivo compuesto. Todo con límites: un
// archivo raro sólo deja esas celdas vacías.
class Compuesto
{
public:
    explicit Compuesto(const QByteArray &d) : m_d(d) {}

    QByteArray flujo(const QString &nombre)
    {
        if (m_d.size() < 512 || !m_d.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
            return {};
        const int corrimiento = u16(0x1E);
        if (corrimiento != 9 && corrimiento != 12)
            return {};
        m_sector = 1u << corrimiento;
        // Tabla de asignación: sus sectores vienen de la lista DIFAT
        std::vector<quint32> difat;
        for (int i = 0; i < 109; ++i)
            difat.push_back(u32(0x4C + 4 * i));
        quint32 sig = u32(0x44);
        for (quint32 n = 0; n < u32(0x48) && sig < 0xFFFFFFFA && n < 100000; ++n) {
            const qint64 base = desplazamiento(sig);
            if (base < 0)
                return {};
            for (quint32 k = 0; k + 1 < m_sector / 4; ++k)
                difat.push_back(u32(base + 4 * k));
            sig = u32(base + m_sector - 4);
        }
        const quint32 numFat = u32(0x2C);
        for (quint32 i = 0; i < numFat && i < difat.size(); ++i) {
            const qint64 base = desplazamiento(difat[i]);
            if (base < 0)
                return {};
            for (quint32 k = 0; k < m_sector / 4; ++k)
                m_fat.push_back(u32(base + 4 * k));
        }
        const QByteArray dir = cadena(u32(0x30), -1);
        if (dir.size() < 128)
            return {};
        const quint32 corte = u32(0x38);
        // Raíz: el mini flujo
        const QByteArray raiz = dir.left(128);
        m_mini = cadena(le32(raiz, 0x74), le32(raiz, 0x78));
        const QByteArray miniFat = cadena(u32(0x3C), -1);
        for (qsizetype k = 0; k + 4 <= miniFat.size(); k += 4)
            m_miniFat.push_back(le32(miniFat, k));
        for (qsizetype e = 0; e + 128 <= dir.size(); e += 128) {
            const QByteArray ent = dir.mid(e, 128);
            const int largo = le16(ent, 0x40);
            if (largo < 2 || largo > 64 || ent[0x42] != 2)
                continue;
            const QString n = QString::fromUtf16(reinterpret_cast<const char16_t *>(ent.constData()), largo / 2 - 1);
            if (n.compare(nombre, Qt::CaseInsensitive) != 0)
                continue;
            const quint32 tam = le32(ent, 0x78);
            return tam < corte ? miniCadena(le32(ent, 0x74), tam) : cadena(le32(ent, 0x74), tam);
        }
        return {};
    }

    static quint32 le32(const QByteArray &b, qint64 i)
    {
        if (i < 0 || i + 4 > b.size())
            return 0xFFFFFFFF;
        const auto *p = reinterpret_cast<const uchar *>(b.constData() + i);
        return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
    }
    static int le16(const QByteArray &b, qint64 i)
    {
        if (i < 0 || i + 2 > b.size())
            return 0;
        const auto *p = reinterpret_cast<const uchar *>(b.constData() + i);
        return p[0] | p[1] << 8;
    }

private:
    quint32 u32(qint64 i) const { return le32(m_d, i); }
    int u16(qint64 i) const { return le16(m_d, i); }
    qint64 desplazamiento(quint32 s) const
    {
        const qint64 o = (qint64(s) + 1) * m_sector;
        return s >= 0xFFFFFFFA || o + m_sector > m_d.size() ? -1 : o;
    }
    // Cadena de sectores desde 'inicio'; 'tam' < 0: toda la cadena
    QByteArray cadena(quint32 inicio, qint64 tam) const
    {
        QByteArray r;
        quint32 s = inicio;
        for (size_t pasos = 0; s < 0xFFFFFFFA && pasos <= m_fat.size(); ++pasos) {
            const qint64 o = desplazamiento(s);
            if (o < 0 || s >= m_fat.size())
                break;
            r.append(m_d.constData() + o, m_sector);
            if (tam >= 0 && r.size() >= tam)
                break;
            s = m_fat[s];
        }
        return tam >= 0 ? r.left(tam) : r;
    }
    QByteArray miniCadena(quint32 inicio, qint64 tam) const
    {
        QByteArray r;
        quint32 s = inicio;
        for (size_t pasos = 0; s < 0xFFFFFFFA && pasos <= m_miniFat.size() && r.size() < tam; ++pasos) {
            const qint64 o = qint64(s) * 64;
            if (o + 64 > m_mini.size() || s >= m_miniFat.size())
                break;
            r.append(m_mini.constData() + o, 64);
            s = m_miniFat[s];
        }
        return r.left(tam);
    }

    const QByteArray &m_d;
    quint32 m_sector = 512;
    std::vector<quint32> m_fat, m_miniFat;
    QByteArray m_mini;
};

void FormulasXls(const QByteArray &archivo, LibroCalculo &libro, const LimitesLibro &l)
{
    Compuesto c(archivo);
    QByteArray w = c.flujo(S("Workbook"));
    if (w.isEmpty())
        w = c.flujo(S("Book"));
    auto registro = [&w](qint64 pos, int &tipo, int &largo) {
        if (pos + 4 > w.size())
            return false;
        tipo = Compuesto::le16(w, pos);
        largo = Compuesto::le16(w, pos + 2);
        return pos + 4 + largo <= w.size();
    };
    // Globales: la primera hoja de trabajo
    qint64 pos = 0, hoja = -1;
    int tipo = 0, largo = 0;
    while (registro(pos, tipo, largo)) {
        if (tipo == 0x0085 && largo >= 6 && hoja < 0 && w[pos + 4 + 5] == 0)
            hoja = Compuesto::le32(w, pos + 4);
        if (tipo == 0x000A)
            break;
        pos += 4 + largo;
    }
    if (hoja <= 0 || hoja >= w.size())
        return;
    pos = hoja;
    qint64 pendR = -1, pendC = -1; // fórmula de texto que espera su STRING
    while (registro(pos, tipo, largo)) {
        const qint64 d = pos + 4;
        if (tipo == 0x000A)
            break;
        if (tipo == 0x0006 && largo >= 20) {
            const int r = Compuesto::le16(w, d), col = Compuesto::le16(w, d + 2);
            pendR = -1;
            const bool especial = uchar(w[d + 12]) == 0xFF && uchar(w[d + 13]) == 0xFF;
            QString texto;
            if (!especial) {
                double v = 0;
                std::memcpy(&v, w.constData() + d + 6, sizeof v);
                texto = std::isfinite(v) ? TextoNumeroLibro(v) : QString();
            } else if (w[d + 6] == 0) {
                pendR = r;
                pendC = col;
            } else if (w[d + 6] == 1) {
                texto = w[d + 8] ? S("VERDADERO") : S("FALSO");
            }
            if (!texto.isEmpty() && libro.celda(r + 1, col + 1).isEmpty())
                libro.pon(r + 1, col + 1, texto, l);
        } else if (tipo == 0x0207 && pendR >= 0 && largo >= 3) {
            const int cch = Compuesto::le16(w, d);
            const bool ancho = w[d + 2] & 1;
            const QByteArray b = w.mid(d + 3, std::min<qint64>(largo - 3, qint64(cch) * (ancho ? 2 : 1)));
            const QString texto = ancho ? QString::fromUtf16(reinterpret_cast<const char16_t *>(b.constData()), b.size() / 2)
                                        : QString::fromLatin1(b);
            if (libro.celda(int(pendR) + 1, int(pendC) + 1).isEmpty())
                libro.pon(pendR + 1, pendC + 1, texto, l);
            pendR = -1;
        }
        pos = d + largo;
    }
}

} // namespace

void LeeXls(const QString &ruta, LibroCalculo &libro, const LimitesLibro &l)
{
    struct Cierra
    {
        const void *h = nullptr;
        ~Cierra()
        {
            if (h)
                freexl_close(h);
        }
    } h;
    const QByteArray nativo = QFile::encodeName(ruta);
    int rc = freexl_open(nativo.constData(), &h.h);
    if (rc != FREEXL_OK) {
        // FreeXL no lee libros cifrados; su información sí lo dice
        Cierra info;
        if (freexl_open_info(nativo.constData(), &info.h) == FREEXL_OK) {
            unsigned int v = 0;
            if (freexl_get_info(info.h, FREEXL_BIFF_PASSWORD, &v) == FREEXL_OK && v == FREEXL_BIFF_OBFUSCATED)
                ConContrasena();
        }
        Danado(ErrorFreeXl(rc));
    }
    unsigned int v = 0;
    if (freexl_get_info(h.h, FREEXL_BIFF_PASSWORD, &v) == FREEXL_OK && v == FREEXL_BIFF_OBFUSCATED)
        ConContrasena();
    unsigned int hojas = 0;
    if (freexl_get_info(h.h, FREEXL_BIFF_SHEET_COUNT, &hojas) != FREEXL_OK || hojas == 0)
        Danado(S("el libro no tiene hojas."));
    rc = freexl_select_active_worksheet(h.h, 0);
    if (rc != FREEXL_OK)
        Danado(ErrorFreeXl(rc));
    unsigned int renglones = 0;
    unsigned short columnas = 0;
    rc = freexl_worksheet_dimensions(h.h, &renglones, &columnas);
    if (rc != FREEXL_OK)
        Danado(ErrorFreeXl(rc));
    for (unsigned int r = 0; r < renglones; ++r) {
        for (unsigned short c = 0; c < columnas; ++c) {
            FreeXL_CellValue celda;
            rc = freexl_get_cell_value(h.h, r, c, &celda);
            if (rc != FREEXL_OK)
                Danado(S("no se pudo leer la celda del renglón %1, columna %2: %3")
                           .arg(r + 1)
                           .arg(c + 1)
                           .arg(ErrorFreeXl(rc)));
            QString texto;
            switch (celda.type) {
            case FREEXL_CELL_INT:
                texto = QString::number(celda.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                texto = TextoNumeroLibro(celda.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_TIME:
                texto = celda.value.text_value ? QString::fromUtf8(celda.value.text_value) : QString();
                break;
            case FREEXL_CELL_DATE:
                texto = celda.value.text_value ? FechaIso(celda.value.text_value, false) : QString();
                break;
            case FREEXL_CELL_DATETIME:
                texto = celda.value.text_value ? FechaIso(celda.value.text_value, true) : QString();
                break;
            default:
                continue;
            }
            libro.pon(qint64(r) + 1, qint64(c) + 1, texto, l);
        }
    }
    QFile f(ruta);
    if (f.open(QIODevice::ReadOnly) && f.size() <= l.bytesArchivo)
        FormulasXls(f.readAll(), libro, l);
}

} // namespace LibroLectores
