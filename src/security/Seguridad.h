#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <set>

class Conexion;
class Transaccion;

// Datos del editor de permisos, sin ventana: usuarios del ERP, grupos del menú, módulos de un
// grupo con sus botones, accesos de un usuario y su guardado en una sola transacción.

// Módulos que el editor lee y escribe: 1..92
inline constexpr int kMaxModuloEditor = 92;
using ValoresAcceso = std::array<quint32, kMaxModuloEditor + 1>; // índice = módulo (0 sin uso)

// Grupo del menú (TLV_MENUSISTEMA)
struct GrupoMenu
{
    int clave = 0;
    QString nombre;
    int depende = 0;
};

// Nodo del árbol de grupos
struct NodoMenu
{
    int clave = 0;
    QString nombre;
    QList<NodoMenu> hijos;
};

// Módulo de un grupo con los títulos de sus botones en orden de LUGAR
struct ModuloMenu
{
    int tag = 0;
    QString titulo; // sin "&"
    QStringList botones;
};

// Árbol a partir de los grupos: raíces con depende 0 y, bajo cada grupo, los que dependen de
// él; cada grupo aparece una vez (un ciclo en los datos no cuelga ni repite ramas).
// Hermanos en orden alfabético.
QList<NodoMenu> ArbolMenus(const QList<GrupoMenu> &grupos);

class DatosSeguridad
{
public:
    // config: Config.fdb (usuarios); empresa: base de la empresa (menús y permisos)
    DatosSeguridad(Conexion &config, Transaccion &configTrans, Conexion &empresa, Transaccion &lectura);

    QStringList Usuarios();           // usuarios del ERP (tipo 'U'), por nombre
    QList<GrupoMenu> Grupos();        // grupos de ETI con botones, sin el 18
    QList<ModuloMenu> Modulos(int clave); // módulos del grupo con sus botones
    ValoresAcceso Accesos(const QString &usuario); // 0 donde no hay fila

    // Guarda los módulos indicados (sólo 1..92) del usuario en una transacción propia sobre la
    // base de la empresa: todo o nada. 'trasSentencia' (pruebas) se llama tras cada módulo.
    void Guarda(const QString &usuario, const ValoresAcceso &valores, const std::set<int> &modulos,
                const std::function<void(int modulo)> &trasSentencia = {});

private:
    Conexion &m_config;
    Transaccion &m_configTrans;
    Conexion &m_empresa;
    Transaccion &m_lectura;
};
