/*
 * Keeps a table of module definitions keyed by number. It is built on first use with five entries,
 * and each entry starts by opening a placeholder window that shows the module title. The
 * registration functions only change entries that already exist and ignore unknown numbers.
 * BuscaModulo hands out pointers into that table, and QuitaRegistroModulo puts an entry back to
 * its placeholder while keeping its title.
 */
#include "app/Modulos.h"

#include "app/MForm.h"

#include <QLabel>
#include <QVBoxLayout>

#include <map>

namespace {

// Ventana provisional de un módulo que aún no tiene la suya
class VentanaProvisional : public TMForm
{
public:
    explicit VentanaProvisional(const QString &titulo)
    {
        setWindowTitle(titulo);
        auto *caja = new QVBoxLayout(this);
        auto *aviso = new QLabel(titulo, this);
        aviso->setAlignment(Qt::AlignCenter);
        QFont f = aviso->font();
        f.setPointSize(16);
        aviso->setFont(f);
        aviso->setStyleSheet(QStringLiteral("color: #808080;"));
        caja->addWidget(aviso);
        Inicializa();
    }
};

// The class key is "TMForm" followed by the number, so 90 gives "TMForm90". The factory captures
// the title by value and ignores the session it receives.
DefModulo provisional(int numero, const QString &titulo)
{
    DefModulo d;
    d.numero = numero;
    d.titulo = titulo;
    d.clase = QStringLiteral("TMForm") + QString::number(numero);
    d.crea = [titulo](Sesion &) { return new VentanaProvisional(titulo); };
    d.provisional = true;
    return d;
}

std::map<int, DefModulo> &tabla()
{
    // The lambda runs once, on the first call. std::map keeps the numbers in ascending order, and
    // NumerosModulo returns them in that order.
    static std::map<int, DefModulo> t = [] {
        std::map<int, DefModulo> m;
        m[2] = provisional(2, QStringLiteral("Módulo de Seguridad"));
        m[10] = provisional(10, QStringLiteral("Configuración"));
        m[90] = provisional(90, QStringLiteral("Imprimir etiquetas"));
        m[91] = provisional(91, QStringLiteral("Archivo de artículos"));
        m[92] = provisional(92, QStringLiteral("Cambio de precios"));
        return m;
    }();
    return t;
}

} // namespace

void RegistraModulo(int numero, const QString &clase, FabricaVentana crea)
{
    auto it = tabla().find(numero);
    if (it == tabla().end())
        return;
    it->second.clase = clase;
    it->second.crea = std::move(crea);
    // Registering an embedded window clears any modal runner, so the later registration wins.
    // RegistraModuloModal does the opposite: it leaves crea and clase as they were.
    it->second.modal = nullptr;
    it->second.provisional = false;
}

void RegistraModuloModal(int numero, EjecutaModal ejecuta)
{
    auto it = tabla().find(numero);
    if (it == tabla().end())
        return;
    it->second.modal = std::move(ejecuta);
    it->second.provisional = false;
}

void QuitaRegistroModulo(int numero)
{
    auto it = tabla().find(numero);
    // Rebuilds the placeholder from the title already stored in the entry. The map node stays
    // where it is, so pointers from BuscaModulo now see placeholder data.
    if (it != tabla().end())
        it->second = provisional(numero, it->second.titulo);
}

const DefModulo *BuscaModulo(int numero)
{
    auto it = tabla().find(numero);
    return it == tabla().end() ? nullptr : &it->second;
}

std::vector<int> NumerosModulo()
{
    std::vector<int> v;
    for (const auto &[n, d] : tabla())
        v.push_back(n);
    return v;
}
