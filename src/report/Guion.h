#pragma once

#include "report/Evaluador.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

// Guion de una forma (ScriptText.Text, Pascal): se ejecuta el subconjunto común de los
// manejadores de eventos (OnBeforePrint, OnAfterData...): begin/end, if/then/else, asignaciones
// a variables y a propiedades de objetos (Memo1.Text, Memo1.Visible, Memo1.Font.Color, Color...)
// con las expresiones del evaluador, LoadFromFile de una imagen y el Next del conjunto (la banda
// muestra el registro siguiente). Un manejador con otra cosa se omite con un aviso.
class Guion
{
public:
    Guion();
    ~Guion();
    Guion(const Guion &) = delete;
    Guion &operator=(const Guion &) = delete;

    // Lee el texto del guion; los manejadores que no entiende quedan omitidos con aviso
    void carga(const QString &texto, Evaluador &ev, QStringList *avisos);
    bool tiene(const QString &manejador) const;
    // Sin manejadores: no hay nada que correr antes de dibujar
    bool vacio() const { return m_manejadores.isEmpty(); }
    // Ejecuta un manejador; deja en 'estado' las propiedades asignadas ("memo1.text" -> valor)
    // y las variables. Un Next avanza c.fila hasta c.topeFila. Un manejador que no existe no hace nada.
    void ejecuta(const QString &manejador, const Evaluador &ev, ContextoEvaluacion &c,
                 QHash<QString, QVariant> &estado) const;

    // Manejadores de una banda o vista antes de imprimirla (OnBeforePrint, OnAfterData) y después
    // (OnAfterPrint), en ese orden
    void antes(const AtributosExtra &eventos, const Evaluador &ev, ContextoEvaluacion &c,
               QHash<QString, QVariant> &estado) const;
    void despues(const AtributosExtra &eventos, const Evaluador &ev, ContextoEvaluacion &c,
                 QHash<QString, QVariant> &estado) const;

    // Algún manejador llama al Next de un conjunto
    bool usaSiguiente() const { return !m_conSiguiente.isEmpty(); }
    // La banda o alguna de sus vistas tiene un manejador con Next
    bool mueveDatos(const Banda &b) const;
    // Corre los manejadores de la banda y de sus vistas en el orden en que se imprimen, sin
    // dibujar: el registro en que queda (c.fila más los Next que dio, hasta c.topeFila)
    int recorreBanda(const Banda &b, const Evaluador &ev, ContextoEvaluacion c, QHash<QString, QVariant> &estado) const;

    struct Sentencia;

private:
    QHash<QString, std::shared_ptr<Sentencia>> m_manejadores; // por nombre en minúsculas
    QSet<QString> m_conSiguiente;                             // manejadores con Next
};
