// Libros .xls: archivo compuesto (OLE) y registros BIFF de la primera hoja, todo con límites.
// Excel 97-2003 (BIFF8, flujo "Workbook") y Excel 95 (BIFF5/7, flujo "Book").
#include "platform/LibroCalculoLectores.h"

#include <QHash>
#include <QStringDecoder>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace LibroLectores {

namespace {

quint32 Le32(const QByteArray &b, qint64 i)
{
    if (i < 0 || i + 4 > b.size())
        return 0xFFFFFFFF;
    const auto *p = reinterpret_cast<const uchar *>(b.constData() + i);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

int Le16(const QByteArray &b, qint64 i)
{
    if (i < 0 || i + 2 > b.size())
        return 0;
    const auto *p = reinterpret_cast<const uchar *>(b.constData() + i);
    return p[0] | p[1] << 8;
}

// ---------------------------------------------------------------- archivo compuesto

// Flujos de un archivo compuesto: sectores, tabla de asignación (con su lista DIFAT),
// directorio y mini flujo. Cada cadena de sectores se corta al tamaño del archivo.
class Compuesto
{
public:
    explicit Compuesto(const QByteArray &d) : m_d(d)
    {
        if (m_d.size() < 512 || !m_d.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
            Danado(S("no es un libro de Excel 97-2003."));
        const int corrimiento = u16(0x1E);
        if (corrimiento != 9 && corrimiento != 12)
            Danado(S("el tamaño de sector del archivo compuesto no es válido."));
        m_sector = 1u << corrimiento;
        const qint64 sectores = m_d.size() / m_sector;
        // Tabla de asignación: sus sectores vienen de la lista DIFAT
        std::vector<quint32> difat;
        for (int i = 0; i < 109; ++i)
            difat.push_back(u32(0x4C + 4 * i));
        quint32 sig = u32(0x44);
        for (quint32 n = 0; n < u32(0x48) && sig < 0xFFFFFFFA && qint64(difat.size()) < sectores; ++n) {
            const qint64 base = desplazamiento(sig);
            if (base < 0)
                Danado(S("la lista de la tabla de sectores se sale del archivo."));
            for (quint32 k = 0; k + 1 < m_sector / 4; ++k)
                difat.push_back(u32(base + 4 * k));
            sig = u32(base + m_sector - 4);
        }
        // Más entradas que sectores en el archivo no sirven de nada
        const size_t tope = size_t(sectores) + m_sector / 4;
        const quint32 numFat = u32(0x2C);
        for (quint32 i = 0; i < numFat && i < difat.size() && m_fat.size() < tope; ++i) {
            const qint64 base = desplazamiento(difat[i]);
            if (base < 0)
                Danado(S("la tabla de sectores se sale del archivo."));
            for (quint32 k = 0; k < m_sector / 4; ++k)
                m_fat.push_back(u32(base + 4 * k));
        }
        m_dir = cadena(u32(0x30), -1);
        if (m_dir.size() < 128)
            Danado(S("falta el directorio del archivo compuesto."));
        m_corte = u32(0x38);
        // Raíz: el mini flujo
        m_mini = cadena(Le32(m_dir, 0x74), Le32(m_dir, 0x78));
        const QByteArray miniFat = cadena(u32(0x3C), -1);
        for (qsizetype k = 0; k + 4 <= miniFat.size(); k += 4)
            m_miniFat.push_back(Le32(miniFat, k));
    }

    // Contenido del flujo; nulo si no existe; Danado si el archivo no lo trae completo
    QByteArray flujo(const QString &nombre) const
    {
        for (qsizetype e = 0; e + 128 <= m_dir.size(); e += 128) {
            const QByteArray ent = m_dir.mid(e, 128);
            const int largo = Le16(ent, 0x40);
            if (largo < 2 || largo > 64 || ent[0x42] != 2)
                continue;
            const QString n = QString::fromUtf16(reinterpret_cast<const char16_t *>(ent.constData()), largo / 2 - 1);
            if (n.compare(nombre, Qt::CaseInsensitive) != 0)
                continue;
            const quint32 tam = Le32(ent, 0x78);
            QByteArray r = tam < m_corte ? miniCadena(Le32(ent, 0x74), tam) : cadena(Le32(ent, 0x74), tam);
            if (r.size() < qint64(tam))
                Danado(S("el flujo \"%1\" está incompleto.").arg(nombre));
            if (r.isNull())
                r = QByteArray("");
            return r;
        }
        return {};
    }

private:
    quint32 u32(qint64 i) const { return Le32(m_d, i); }
    int u16(qint64 i) const { return Le16(m_d, i); }
    qint64 desplazamiento(quint32 s) const
    {
        const qint64 o = (qint64(s) + 1) * m_sector;
        return s >= 0xFFFFFFFA || o + m_sector > m_d.size() ? -1 : o;
    }
    // Cadena de sectores desde 'inicio'; 'tam' < 0: toda la cadena. Un ciclo se corta al
    // dar tantos pasos como entradas tiene la tabla.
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
    quint32 m_corte = 4096;
    std::vector<quint32> m_fat, m_miniFat;
    QByteArray m_dir, m_mini;
};

// ---------------------------------------------------------------- BIFF

enum : int {
    kFormula = 0x0006,
    kEof = 0x000A,
    kDatemode = 0x0022,
    kFilepass = 0x002F,
    kContinue = 0x003C,
    kCodepage = 0x0042,
    kBoundsheet = 0x0085,
    kMulrk = 0x00BD,
    kRstring = 0x00D6,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRk = 0x027E,
    kFormat = 0x041E,
    kBof = 0x0809,
};

struct Registro
{
    int tipo = 0;
    qint64 cuerpo = 0; // inicio del cuerpo en el flujo
    int largo = 0;
};

// Windows-1252 de 0x80 a 0x9F; el resto coincide con Latin-1
const char16_t k1252[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                            0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// Lector del cuerpo de un registro que sigue, si se pide, en los CONTINUE que le siguen
// (se leen al llegar a ellos: nada se guarda por cada uno)
class Trozos
{
public:
    Trozos(const QByteArray &w, qint64 inicio, qint64 fin, bool conContinue, QString roto)
        : m_w(w), m_roto(std::move(roto)), m_pos(inicio), m_fin(fin), m_continue(conContinue)
    {
    }

    bool alFinal()
    {
        while (m_pos >= m_fin)
            if (!siguiente())
                return true;
        return false;
    }
    uchar byte()
    {
        if (alFinal())
            Danado(m_roto);
        return uchar(m_w[m_pos++]);
    }
    int u16()
    {
        const int a = byte();
        return a | byte() << 8;
    }
    quint32 u32()
    {
        const quint32 a = quint32(u16());
        return a | quint32(u16()) << 16;
    }
    void salta(qint64 n)
    {
        while (n > 0) {
            if (alFinal())
                Danado(m_roto);
            const qint64 k = std::min(n, m_fin - m_pos);
            m_pos += k;
            n -= k;
        }
    }

    // Texto Unicode de BIFF8: largo, opciones, sus caracteres (que al pasar a otro trozo
    // repiten el byte de opciones) y luego los formatos y datos extra, que se saltan
    QString unicode(bool largoDeUnByte = false)
    {
        const int cch = largoDeUnByte ? byte() : u16();
        const uchar op = byte();
        const int formatos = op & 8 ? u16() : 0;
        const quint32 extra = op & 4 ? u32() : 0;
        bool ancho = op & 1;
        QString r;
        int falta = cch;
        while (falta > 0) {
            if (m_pos >= m_fin) {
                if (!siguiente())
                    Danado(m_roto);
                if (m_pos < m_fin)
                    ancho = uchar(m_w[m_pos++]) & 1;
                continue;
            }
            const qint64 cabe = (m_fin - m_pos) / (ancho ? 2 : 1);
            if (cabe == 0)
                Danado(m_roto); // medio carácter de dos bytes
            const int n = int(std::min<qint64>(falta, cabe));
            const char *p = m_w.constData() + m_pos;
            if (ancho) {
                for (int k = 0; k < n; ++k)
                    r.append(QChar(char16_t(uchar(p[2 * k]) | uchar(p[2 * k + 1]) << 8)));
            } else {
                r.append(QString::fromLatin1(p, n));
            }
            m_pos += qint64(n) * (ancho ? 2 : 1);
            falta -= n;
        }
        salta(4LL * formatos);
        salta(extra);
        return r;
    }

    // Texto de 8 bits (Excel 95) en la página de códigos del libro
    QString ocho(int cch, int paginaCodigos)
    {
        QByteArray b;
        for (int k = 0; k < cch; ++k) {
            if (alFinal())
                Danado(m_roto);
            b.append(m_w[m_pos++]);
        }
        if (paginaCodigos != 1252 && paginaCodigos != 0 && paginaCodigos != 0x8001) {
            QStringDecoder d(("windows-" + QByteArray::number(paginaCodigos)).constData());
            if (d.isValid()) {
                const QString r = d.decode(b);
                if (!d.hasError())
                    return r;
            }
        }
        QString r;
        r.reserve(b.size());
        for (const char c : b) {
            const uchar u = uchar(c);
            r.append(u >= 0x80 && u < 0xA0 ? QChar(k1252[u - 0x80]) : QChar(u));
        }
        return r;
    }

private:
    // Al cuerpo del CONTINUE que sigue, si lo hay
    bool siguiente()
    {
        if (!m_continue || m_fin + 4 > m_w.size() || Le16(m_w, m_fin) != 0x003C)
            return false;
        const qint64 cuerpo = m_fin + 4, fin = cuerpo + Le16(m_w, m_fin + 2);
        if (fin > m_w.size())
            Danado(S("un registro se sale del libro de trabajo."));
        m_pos = cuerpo;
        m_fin = fin;
        return true;
    }

    const QByteArray &m_w;
    QString m_roto;
    qint64 m_pos, m_fin;
    bool m_continue;
};

double Rk(quint32 rk)
{
    double v = 0;
    if (rk & 2) {
        v = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return rk & 1 ? v / 100 : v;
}

class LectorBiff
{
public:
    LectorBiff(const QByteArray &w, LibroCalculo &libro, const LimitesLibro &l) : m_w(w), m_libro(libro), m_l(l) {}

    void lee()
    {
        Registro r;
        if (!registro(0, r) || r.tipo != kBof || r.largo < 4)
            Danado(S("el libro de trabajo no empieza con su encabezado."));
        const int version = Le16(m_w, r.cuerpo);
        if (version != 0x0600 && version != 0x0500)
            Danado(S("es de una versión de Excel que el programa no lee (anterior a Excel 95)."));
        m_biff8 = version == 0x0600;
        const qint64 hoja = globales(r.cuerpo + r.largo);
        if (hoja < 0)
            Danado(S("el libro no tiene hojas."));
        if (hoja >= m_w.size())
            Danado(S("la primera hoja está fuera del libro de trabajo."));
        clasesDeEstilo();
        celdas(hoja);
    }

private:
    // Registro en 'pos'; false al final del flujo; Danado si su cuerpo se sale del flujo
    bool registro(qint64 pos, Registro &r) const
    {
        if (pos + 4 > m_w.size())
            return false;
        r.tipo = Le16(m_w, pos);
        r.largo = Le16(m_w, pos + 2);
        r.cuerpo = pos + 4;
        if (r.cuerpo + r.largo > m_w.size())
            Danado(S("un registro se sale del libro de trabajo."));
        return true;
    }

    Trozos solo(const Registro &r, qint64 desde) const
    {
        return Trozos(m_w, r.cuerpo + desde, r.cuerpo + r.largo, false, S("un texto se sale de su registro."));
    }

    // Parte global: formatos, estilos, textos compartidos; da dónde empieza la primera hoja
    qint64 globales(qint64 pos)
    {
        qint64 hoja = -1;
        Registro r;
        for (;;) {
            if (!registro(pos, r))
                Danado(S("el libro de trabajo termina antes de tiempo."));
            const qint64 d = r.cuerpo;
            switch (r.tipo) {
            case kEof:
                return hoja;
            case kFilepass:
                ConContrasena();
            case kDatemode:
                if (r.largo >= 2)
                    m_1904 = Le16(m_w, d) == 1;
                break;
            case kCodepage:
                if (r.largo >= 2)
                    m_paginaCodigos = Le16(m_w, d);
                break;
            case kFormat: {
                if (r.largo < 3)
                    break;
                if (m_formatos.size() >= kMaxEstilos)
                    Danado(S("demasiados formatos de número."));
                Trozos t = solo(r, 2);
                m_formatos.insert(Le16(m_w, d), m_biff8 ? t.unicode() : t.ocho(t.byte(), m_paginaCodigos));
                break;
            }
            case kXf:
                if (r.largo < 4)
                    break;
                if (m_xfs.size() >= kMaxEstilos)
                    Danado(S("demasiados estilos de celda."));
                m_xfs.push_back(Le16(m_w, d + 2));
                break;
            case kSst:
                if (m_biff8)
                    textosCompartidos(r);
                break;
            case kBoundsheet:
                // La primera hoja de trabajo (tipo 0)
                if (r.largo >= 6 && hoja < 0 && m_w[d + 5] == 0)
                    hoja = Le32(m_w, d);
                break;
            default:
                break;
            }
            pos = r.cuerpo + r.largo;
        }
    }

    void textosCompartidos(const Registro &r)
    {
        Trozos t(m_w, r.cuerpo, r.cuerpo + r.largo, true, S("la tabla de textos compartidos está incompleta."));
        (void)t.u32();
        const quint32 unicos = t.u32();
        if (qint64(unicos) > m_l.celdas)
            Falla(S("El libro tiene más de %1 textos distintos, el límite del programa.").arg(m_l.celdas));
        m_sst.clear();
        m_sst.reserve(std::min<qsizetype>(unicos, r.largo));
        for (quint32 k = 0; k < unicos; ++k)
            m_sst.push_back(t.unicode());
    }

    // Cada estilo: 0 número, 1 fecha, 2 hora
    void clasesDeEstilo()
    {
        m_clases.reserve(m_xfs.size());
        for (const int formato : m_xfs) {
            bool soloHora = false;
            const bool fecha = EsFormatoFecha(formato, m_formatos.value(formato), soloHora);
            m_clases.push_back(fecha ? (soloHora ? 2 : 1) : 0);
        }
    }

    QString numero(double v, int xf) const
    {
        const int clase = xf >= 0 && size_t(xf) < m_clases.size() ? m_clases[size_t(xf)] : 0;
        return clase == 0 ? TextoNumeroLibro(v) : TextoFechaSerial(v, m_1904, clase == 2);
    }

    void pon(int renglon, int columna, const QString &texto)
    {
        m_libro.pon(qint64(renglon) + 1, qint64(columna) + 1, texto, m_l);
    }

    double doble(qint64 i) const
    {
        double v = 0;
        std::memcpy(&v, m_w.constData() + i, sizeof v);
        return v;
    }

    void celdas(qint64 pos)
    {
        Registro r;
        if (!registro(pos, r) || r.tipo != kBof)
            Danado(S("la primera hoja no está donde el libro dice."));
        pos = r.cuerpo + r.largo;
        int anidados = 0;                // gráficos y otros bloques BOF..EOF dentro de la hoja
        int pendR = -1, pendC = -1;      // fórmula de texto que espera su STRING
        for (;;) {
            if (!registro(pos, r))
                Danado(S("la primera hoja termina antes de tiempo."));
            const qint64 d = r.cuerpo;
            pos = r.cuerpo + r.largo;
            if (r.tipo == kBof) {
                ++anidados;
                continue;
            }
            if (r.tipo == kEof) {
                if (anidados-- == 0)
                    return;
                continue;
            }
            if (anidados > 0)
                continue;
            const int fila = Le16(m_w, d), col = Le16(m_w, d + 2), xf = Le16(m_w, d + 4);
            switch (r.tipo) {
            case kLabelSst: {
                if (r.largo < 10)
                    break;
                const quint32 i = Le32(m_w, d + 6);
                if (i >= m_sst.size())
                    Danado(S("el texto compartido %1 no existe.").arg(i));
                pon(fila, col, m_sst[i]);
                break;
            }
            case kLabel:
            case kRstring: {
                if (r.largo < 8)
                    break;
                Trozos t = solo(r, 6);
                pon(fila, col, m_biff8 ? t.unicode() : t.ocho(t.u16(), m_paginaCodigos));
                break;
            }
            case kNumber:
                if (r.largo >= 14)
                    pon(fila, col, numero(doble(d + 6), xf));
                break;
            case kRk:
                if (r.largo >= 10)
                    pon(fila, col, numero(Rk(Le32(m_w, d + 6)), xf));
                break;
            case kMulrk:
                for (int k = 0; 6 + 6 * (k + 1) <= r.largo; ++k)
                    pon(fila, col + k, numero(Rk(Le32(m_w, d + 6 + 6 * k)), Le16(m_w, d + 4 + 6 * k)));
                break;
            case kBoolErr:
                // Los errores (#N/A, #DIV/0!...) quedan vacíos
                if (r.largo >= 8 && m_w[d + 7] == 0)
                    pon(fila, col, m_w[d + 6] ? S("VERDADERO") : S("FALSO"));
                break;
            case kFormula: {
                pendR = -1;
                if (r.largo < 20)
                    break;
                if (uchar(m_w[d + 12]) != 0xFF || uchar(m_w[d + 13]) != 0xFF) {
                    const double v = doble(d + 6);
                    if (std::isfinite(v))
                        pon(fila, col, numero(v, xf));
                } else if (m_w[d + 6] == 0) {
                    pendR = fila;
                    pendC = col;
                } else if (m_w[d + 6] == 1) {
                    pon(fila, col, m_w[d + 8] ? S("VERDADERO") : S("FALSO"));
                }
                break;
            }
            case kString:
                if (pendR >= 0) {
                    Trozos t(m_w, r.cuerpo, r.cuerpo + r.largo, true,
                             S("el texto de una fórmula se sale de su registro."));
                    pon(pendR, pendC, m_biff8 ? t.unicode() : t.ocho(t.u16(), m_paginaCodigos));
                    pendR = -1;
                }
                break;
            default:
                break;
            }
        }
    }

    static constexpr qsizetype kMaxEstilos = 100000;

    const QByteArray &m_w;
    LibroCalculo &m_libro;
    const LimitesLibro &m_l;
    bool m_biff8 = true;
    bool m_1904 = false;
    int m_paginaCodigos = 1252;
    QHash<int, QString> m_formatos;
    std::vector<int> m_xfs, m_clases;
    std::vector<QString> m_sst;
};

} // namespace

void LeeXls(const QByteArray &archivo, LibroCalculo &libro, const LimitesLibro &l)
{
    const Compuesto c(archivo);
    QByteArray w = c.flujo(S("Workbook"));
    if (w.isNull())
        w = c.flujo(S("Book"));
    if (w.isNull())
        Danado(S("no contiene un libro de trabajo."));
    LectorBiff(w, libro, l).lee();
}

} // namespace LibroLectores
