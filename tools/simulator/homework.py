"""The platform calls of the service "homework": exam list, creating and listing sheet plans."""

import threading
import time

# call -> parameters it needs, with their JSON types
PARAMETERS = {
    "getExamList": {"wayOfCheck": int, "schoolId": int},
    "createSheetPlan": {"name": str, "schoolId": int, "wayOfCheck": int, "examId": int},
    "findTopSheetPlans": {"userId": int, "limit": int},
}


def success(data):
    return {"success": True, "errorCode": 0, "message": "ok", "data": data}


def failure(code, message):
    return {"success": False, "errorCode": code, "message": message}


class Homework:
    def __init__(self, data, signin, plan_url):
        self._data = data
        self._signin = signin
        self._plan_url = plan_url  # plan id -> the plan's page address
        self._lock = threading.Lock()
        self._plans = []

    def reset(self):
        with self._lock:
            self._plans = []

    def answer(self, service, call, ticket, params):
        if service != "homework":
            return failure(404, "未知的服务：%s" % service)
        if call not in PARAMETERS:
            return failure(404, "未知的方法：%s" % call)
        if not isinstance(params, dict):
            return failure(400, "参数错误")
        for name, kind in PARAMETERS[call].items():
            value = params.get(name)
            if not isinstance(value, kind) or isinstance(value, bool):
                return failure(400, "参数错误：%s" % name)
        if call == "getExamList":
            return success(self._data.get("exams"))
        if call == "createSheetPlan":
            return success(self._create_plan(ticket, params))
        return success(self._find_plans(params["limit"]))

    def _create_plan(self, ticket, params):
        plan_id = self._data.take_plan_id()
        plan = {
            "id": plan_id,
            "name": params["name"],
            "accessUrl": self._plan_url(plan_id),
            "schoolId": params["schoolId"],
            "createdBy": self._signin.user_for_ticket(ticket),
            "createdOn": float(int(time.time() * 1000)),
            "wayOfCheck": params["wayOfCheck"],
            "examId": params["examId"],
        }
        with self._lock:
            self._plans.append(plan)
        return {"id": plan_id, "accessUrl": plan["accessUrl"]}

    def _find_plans(self, limit):
        with self._lock:
            newest_first = list(reversed(self._plans))
        if limit > 0:
            newest_first = newest_first[:limit]
        return [{key: plan[key] for key in ("id", "name", "accessUrl", "schoolId", "createdBy",
                                             "createdOn", "wayOfCheck")}
                for plan in newest_first]

    def plan(self, plan_id):
        with self._lock:
            for plan in self._plans:
                if plan["id"] == plan_id:
                    return dict(plan)
        return None
