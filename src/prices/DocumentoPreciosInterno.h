#pragma once
// Piezas internas del documento de cambio de precios, compartidas por sus dos archivos
// (cálculo y edición; guardado). No es parte de la interfaz del documento.
#include "prices/DocumentoPrecios.h"

#include "common/Util.h"
#include "db/fbConsulta.h"
#include "db/fbError.h"

#include <QRegularExpression>

namespace DocumentoPreciosInterno {

inline const QString kSeleccionado = QStringLiteral("Seleccionado");
inline const QString kArticulo = QStringLiteral("Articulo_id");
inline const QString kClave = QStringLiteral("Clave");
inline const QString kNombre = QStringLiteral("Nombre");
inline const QString kLinea = QStringLiteral("Linea");
inline const QString kCosto = QStringLiteral("CostoUC");
inline const QString kExist = QStringLiteral("Exist");
inline const QString kCant = QStringLiteral("Cant");
inline constexpr int kCamposFijos = 8;
inline constexpr int kIdsPorSentencia = 50; // parámetros :i0..:i49 de las consultas por lote
// Mayor importe que cabe en NUMERIC(9,2)
inline const Moneda kMaximo = Moneda::deDiezmilesimas(99999999900LL);

inline QVariant Valor(Moneda m) { return QVariant::fromValue(m); }
inline QVariant Valor(const std::optional<Moneda> &m) { return m ? QVariant::fromValue(*m) : QVariant(); }
inline std::optional<Moneda> MonedaDe(const QVariant &v)
{
    if (!v.isValid())
        return std::nullopt;
    if (v.metaType() == QMetaType::fromType<Moneda>())
        return v.value<Moneda>();
    return Moneda::deTexto(v.toString());
}

// Lista "(:i0, :i1, ...)" de n parámetros
inline QString ParametrosIds(int n)
{
    QStringList p;
    for (int i = 0; i < n; ++i)
        p << QStringLiteral(":i%1").arg(i);
    return QLatin1Char('(') + p.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Asigna un trozo de ids (relleno con el primero)
inline void AsignaIds(Consulta &q, const QList<int> &ids, qsizetype desde)
{
    for (int i = 0; i < kIdsPorSentencia; ++i) {
        const qsizetype k = desde + i < ids.size() ? desde + i : desde;
        q.asigna(QStringLiteral("i%1").arg(i), ids[k]);
    }
}

inline bool EsConflicto(const ErrorFb &e)
{
    return e.codigo() == CodigoFb::Bloqueo || e.codigo() == CodigoFb::Actualizacion || e.codigo() == 335544345;
}

inline QString FolioValido(const QString &texto)
{
    const QString f = QuitaBlancos(texto).toUpper();
    static const QRegularExpression forma(QStringLiteral("^[A-Z]*[0-9]+$|^[A-Z]+$"));
    if (f.isEmpty() || !forma.match(f).hasMatch())
        return {};
    const QString r = FolioRelleno(f, 9);
    return r.size() == 9 ? r : QString();
}

// Mientras vive, la búsqueda no oculta renglones (altas y cálculos ven todos); al salir vuelve
class SinBusqueda
{
public:
    explicit SinBusqueda(DocumentoPrecios &d)
        : m_d(d), m_campo(d.campoBusqueda()), m_palabras(d.ListaP()), m_texto(m_palabras.join(QLatin1Char(' ')))
    {
        m_d.mCamb().quitaFiltro();
    }
    ~SinBusqueda() { m_d.ponBusqueda(m_campo, m_texto); }
    const QString &campo() const { return m_campo; }
    const QStringList &palabras() const { return m_palabras; }

private:
    DocumentoPrecios &m_d;
    QString m_campo;
    QStringList m_palabras;
    QString m_texto;
};

} // namespace DocumentoPreciosInterno
